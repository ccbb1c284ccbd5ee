/*
 * Checks how registration kernels map points, when they obtain their transform, and what they
 * report when they have none. Pre-cached kernels are handed a transform directly, while lazy ones
 * ask a functor for it at the first mapping and keep the result. A counting functor stands behind
 * the lazy tests: its switches make generation throw or return nothing, and its counter shows how
 * often it ran. Log entries are captured to follow generation and debug output. The last test
 * covers extracting a displacement field from a transform and the limited region that such a field
 * gives a kernel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "itkAffineTransform.h"
#include "itkDisplacementFieldTransform.h"
#include "itkTranslationTransform.h"

#include "cvnFieldDecomposer.h"
#include "cvnInvertingRegistrationKernel.h"
#include "cvnLazyRegistrationKernel.h"
#include "cvnNullRegistrationKernel.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistration.h"
#include "vornTestCapturingLogBackend.h"

namespace
{
  using PreCachedKernel = cvn::core::PreCachedRegistrationKernel<3, 3>;
  using LazyKernel = cvn::core::LazyRegistrationKernel<3, 3>;
  using InvertingKernel = cvn::core::InvertingRegistrationKernel<3, 3>;
  using NullKernel = cvn::core::NullRegistrationKernel<3, 3>;
  using Registration = cvn::core::Registration<3, 3>;
  using Point = itk::Point<double, 3>;
  using Functor = cvn::core::functors::TransformGenerationFunctor<3, 3>;

  Point point(double x, double y, double z)
  {
    Point p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  itk::TranslationTransform<double, 3>::Pointer translation(double x, double y, double z)
  {
    auto transform = itk::TranslationTransform<double, 3>::New();
    itk::TranslationTransform<double, 3>::OutputVectorType offset;
    offset[0] = x;
    offset[1] = y;
    offset[2] = z;
    transform->SetOffset(offset);
    return transform;
  }

  /** Generates a translation by (1, 2, 3), counting its calls; can be told to
   *  fail. */
  class CountingFunctor : public Functor
  {
  public:
    using Self = CountingFunctor;
    using Pointer = itk::SmartPointer<Self>;
    // A new ITK object starts with a reference count of 1 and the smart pointer raises it to 2.
    // UnRegister brings it back to 1, so the object dies with its last smart pointer; without that
    // call it would leak.
    static Pointer New()
    {
      Pointer functor = new Self;
      functor->UnRegister();
      return functor;
    }
    itkTypeMacro(CountingFunctor, TransformGenerationFunctor);

    // Mutable because generateTransform is const, and atomic because the threaded test may enter
    // that method from two threads.
    mutable std::atomic<int> calls{ 0 };
    mutable std::atomic<bool> fail{ false };
    mutable std::atomic<bool> generateNothing{ false };

    // The call is counted before anything can go wrong, so failed attempts show up in the counter
    // too. If both switches are on, the exception wins over the null result.
    TransformPointer generateTransform() const override
    {
      ++calls;
      // Keeps generation running long enough for a second thread to arrive meanwhile; with an
      // instant result, a missing lock could go unnoticed.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fail)
        throw std::runtime_error("generation failed");
      if (generateNothing)
        return nullptr;
      return translation(1, 2, 3).GetPointer();
    }

  protected:
    CountingFunctor() : Functor(nullptr) {}
  };
} // namespace

TEST(RegistrationKernels, PreCachedAffineDecomposesIntoMatrixAndOffset)
{
  auto affine = itk::AffineTransform<double, 3>::New();
  // Rotates by 0.4 radians about the diagonal, as the vector constructor puts 1.0 into all three
  // components. This leaves no zero entries in the matrix that could hide swapped rows or columns.
  affine->Rotate3D(itk::AffineTransform<double, 3>::OutputVectorType(1.0), 0.4);
  affine->Scale(1.1);
  itk::AffineTransform<double, 3>::OutputVectorType shift;
  shift[0] = 3.0;
  shift[1] = -1.0;
  shift[2] = 2.0;
  affine->Translate(shift);
  // With matrix M, translation t and centre c, the full offset is t + c - M * c. The centre away
  // from the origin therefore exposes a decomposition that returns the translation alone.
  affine->SetCenter(point(10, -20, 5));

  auto kernel = PreCachedKernel::New();
  kernel->setTransformModel(affine);
  // An affine transform is defined everywhere, so there is no region to report: a null
  // representation means unlimited.
  EXPECT_TRUE(kernel->getLargestPossibleRepresentation().IsNull());
  EXPECT_FALSE(kernel->hasLimitedRepresentation());
  EXPECT_EQ(kernel->getModelName(), "AffineTransform");

  PreCachedKernel::MatrixType matrix;
  PreCachedKernel::OffsetType offset;
  ASSERT_TRUE(kernel->getAffineMatrixDecomposition(matrix, offset));
  // The origin isolates the offset, since the matrix contributes nothing there; the other points
  // bring in the matrix as well.
  for (const auto &p : { point(0, 0, 0), point(1, 2, 3), point(-7.5, 4, 100) })
  {
    const Point expected = affine->TransformPoint(p);
    const Point computed = matrix * p + offset;
    // Matrix times point plus offset may round differently from the transform's own arithmetic,
    // hence a tolerance here and exact equality for doMapPoint below.
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(computed[i], expected[i], 1e-12);
    Point mapped;
    EXPECT_TRUE(kernel->doMapPoint(p, mapped));
    EXPECT_EQ(mapped, expected);
  }

  // Exchanges the model of a kernel already in use; the decomposition must follow the new one and
  // not return the earlier matrix.
  kernel->setTransformModel(translation(1, 2, 3));
  ASSERT_TRUE(kernel->getAffineMatrixDecomposition(matrix, offset));
  PreCachedKernel::MatrixType identity;
  identity.SetIdentity();
  EXPECT_EQ(matrix, identity);
  EXPECT_EQ(offset[2], 3.0);
}

TEST(RegistrationKernels, WithoutKernelsOrModelsNothingIsMapped)
{
  // No kernel set: a failed mapping, not a crash.
  auto registration = Registration::New();
  // Preset to a value that is neither the input nor the origin, so the zeros checked afterwards
  // must have been written by the failed mapping.
  Point out = point(5, 5, 5);
  EXPECT_FALSE(registration->mapPoint(point(1, 2, 3), out));
  EXPECT_EQ(out, point(0, 0, 0));
  out = point(5, 5, 5);
  EXPECT_FALSE(registration->mapPointInverse(point(1, 2, 3), out));
  EXPECT_EQ(out, point(0, 0, 0));
  EXPECT_FALSE(registration->hasLimitedMovingRepresentation());
  EXPECT_FALSE(registration->hasLimitedTargetRepresentation());

  // The null kernel maps nothing and cannot be precomputed.
  auto nullKernel = NullKernel::New();
  registration->setDirectMapping(nullKernel);
  out = point(5, 5, 5);
  EXPECT_FALSE(registration->mapPoint(point(1, 2, 3), out));
  EXPECT_EQ(out, point(0, 0, 0));
  EXPECT_FALSE(registration->hasLimitedMovingRepresentation());
  try
  {
    nullKernel->precomputeKernel();
    ADD_FAILURE() << "no exception";
  }
  catch (const cvn::core::ExceptionObject &e)
  {
    // Searches for the message instead of comparing the whole description, since the text before
    // it is left open.
    EXPECT_NE(std::string(e.GetDescription())
                .find("): Error. Cannot precompute kernel/field. NullRegistrationKernel is not a valid Kernel and "
                      "cannot be precomputed."),
              std::string::npos);
    EXPECT_EQ(std::string(e.GetFile()), "Code/Core/include/cvnNullRegistrationKernel");
  }

  // A pre-cached kernel without a model throws when used, but prints.
  auto empty = PreCachedKernel::New();
  // Unlike the null kernel, which reports a failed mapping by returning false, a pre-cached kernel
  // without a model throws on use.
  EXPECT_THROW(empty->precomputeKernel(), cvn::core::ExceptionObject);
  EXPECT_THROW(empty->doMapPoint(point(0, 0, 0), out), cvn::core::ExceptionObject);
  EXPECT_EQ(empty->getModelName(), "Unkown");
  try
  {
    empty->getLargestPossibleRepresentation();
    ADD_FAILURE() << "no exception";
  }
  catch (const cvn::core::ExceptionObject &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()),
              "Exception: Error. Cannot get representation descriptor in PreCachedTransformPolicy. Transform is not "
              "set.");
  }
  std::ostringstream printed;
  // Printing has to cope with the missing model by itself: the direct query for the representation
  // has just thrown, yet the output must say none.
  EXPECT_NO_THROW(empty->Print(printed));
  EXPECT_NE(printed.str().find("Largest possible field representation: none\n"), std::string::npos);
  EXPECT_NE(printed.str().find("Transform : NULL\n"), std::string::npos);
}

TEST(RegistrationKernels, SettersTakeOneReferenceAndAlwaysModify)
{
  auto registration = Registration::New();
  auto kernel = PreCachedKernel::New();
  registration->setDirectMapping(kernel);
  // Taken after the first set, so it already includes the reference held by the registration.
  // Setting the same kernel again must leave it unchanged: one more would leak the kernel, one
  // fewer would free it too early.
  const int count = kernel->GetReferenceCount();
  const auto time = registration->GetMTime();
  registration->setDirectMapping(kernel);
  EXPECT_EQ(kernel->GetReferenceCount(), count);
  // The time advances even though the pointer is the same, so callers cannot rely on a repeated
  // set being free of effects.
  EXPECT_GT(registration->GetMTime(), time);
}

TEST(RegistrationKernels, NullPointIsHitOnlyByExactEquality)
{
  auto functor = CountingFunctor::New();
  // The null point marks a mapping result as invalid, and it is compared only while this switch is
  // on.
  functor->setNullPointUsage(true);
  auto kernel = LazyKernel::New();
  kernel->setTransformFunctor(functor);
  auto registration = Registration::New();
  registration->setDirectMapping(kernel);

  Point out;
  functor->setNullPoint(point(1, 2, 3)); // where (0, 0, 0) maps to
  // The functor shifts (0, 0, 0) to (1, 2, 3), which equals the null point, so the mapping fails
  // although a transform exists.
  EXPECT_FALSE(kernel->doMapPoint(point(0, 0, 0), out));
  EXPECT_FALSE(registration->mapPoint(point(0, 0, 0), out));
  EXPECT_EQ(out, point(0, 0, 0));

  // Moves the last coordinate to the next double above 3.0, the smallest possible difference. The
  // mapping now succeeds, which rules out a tolerance and shows that a changed null point takes
  // effect on a kernel that has already generated its transform.
  functor->setNullPoint(point(1, 2, std::nextafter(3.0, 4.0)));
  EXPECT_TRUE(registration->mapPoint(point(0, 0, 0), out));
  EXPECT_EQ(out, point(1, 2, 3));
}

TEST(RegistrationKernels, LazyKernelGeneratesOnceAcrossThreads)
{
  auto functor = CountingFunctor::New();
  auto kernel = LazyKernel::New();
  kernel->setTransformFunctor(functor);
  // Asking for existence, name or decomposition must not start the generation; the counter is
  // still 0 after all three queries.
  EXPECT_FALSE(kernel->transformExists());
  EXPECT_EQ(kernel->getModelName(), "Unkown");
  LazyKernel::MatrixType matrix;
  LazyKernel::OffsetType offset;
  EXPECT_FALSE(kernel->getAffineMatrixDecomposition(matrix, offset));
  EXPECT_EQ(functor->calls, 0);

  Point first;
  Point second;
  // Both threads ask for the missing transform at about the same time. One has to generate it
  // while the other waits and then uses the same result.
  std::thread a([&] { kernel->doMapPoint(point(1, 1, 1), first); });
  std::thread b([&] { kernel->doMapPoint(point(1, 1, 1), second); });
  // Joining comes before the checks, as the points are written by the threads and may be read only
  // once these have ended.
  a.join();
  b.join();
  EXPECT_EQ(functor->calls, 1);
  // The point (1, 1, 1) shifted by (1, 2, 3) is (2, 3, 4).
  EXPECT_EQ(first, point(2, 3, 4));
  EXPECT_EQ(second, first);
  EXPECT_TRUE(kernel->transformExists());
  EXPECT_EQ(kernel->getModelName(), "TranslationTransform");
  EXPECT_TRUE(kernel->getAffineMatrixDecomposition(matrix, offset));

  // A new functor keeps the generated transform.
  const auto *generated = kernel->getTransformModel();
  kernel->setTransformFunctor(CountingFunctor::New());
  EXPECT_EQ(kernel->getTransformModel(), generated);
  EXPECT_THROW(kernel->setTransformFunctor(nullptr), cvn::core::ExceptionObject);
}

namespace
{
  /** Lets INFO and DEBUG entries of the log book through while it lives. */
  struct VerboseLogbook
  {
    VerboseLogbook() { cvn::core::Logbook::setCurrentPriorityLevel(itk::LoggerBaseEnums::PriorityLevel::DEBUG); }
    // Goes to CRITICAL whatever level was set before. The level is shared by the whole process, so
    // two of these objects should not overlap: the end of one would silence the other.
    ~VerboseLogbook() { cvn::core::Logbook::setCurrentPriorityLevel(itk::LoggerBaseEnums::PriorityLevel::CRITICAL); }
  };

  // Collects the entries of one level in the order they were logged. The head ends with the first
  // "): ", whose three characters are skipped, so "...): Lazy field\n" becomes "Lazy field".
  std::vector<std::string> texts(const vorn::testing::CapturingLogBackend &log, vorn::LogLevel level)
  {
    std::vector<std::string> result;
    for (const auto &record : log.Records())
      if (record.level == level)
      {
        // The entry's text after the head (the logging library may drop the final line break).
        std::string text = record.message.substr(record.message.find("): ") + 3);
        // The emptiness test must come first, because back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n')
          text.pop_back();
        result.push_back(text);
      }
    return result;
  }
} // namespace

TEST(RegistrationKernels, FailedGenerationLeavesTheKernelPending)
{
  VerboseLogbook verbose;
  vorn::testing::CapturingLogBackend log;
  auto functor = CountingFunctor::New();
  functor->fail = true;
  auto kernel = LazyKernel::New();
  Point out;
  // Without a functor the preparing call merely returns false, while asking for the model throws.
  EXPECT_FALSE(kernel->checkAndPrepareTransform()); // no functor yet
  EXPECT_THROW(kernel->getTransformModel(), cvn::core::ExceptionObject);
  kernel->setTransformFunctor(functor);
  // The functor's own exception type reaches the caller, so the kernel neither swallows nor wraps
  // it.
  EXPECT_THROW(kernel->doMapPoint(point(0, 0, 0), out), std::runtime_error);
  EXPECT_FALSE(kernel->transformExists());
  // Only the announcement was logged: the entry that reports success must not appear after a
  // failure.
  EXPECT_EQ(texts(log, vorn::Info), std::vector<std::string>({ "Lazy field kernel needs to generate the field" }));
  functor->fail = false;
  functor->generateNothing = true; // a functor without a result is a failure too
  EXPECT_THROW(kernel->doMapPoint(point(0, 0, 0), out), cvn::core::ExceptionObject);
  EXPECT_FALSE(kernel->transformExists());
  functor->generateNothing = false;
  // The third attempt works on the same kernel, so neither failure left a lock held or a
  // half-finished state behind.
  EXPECT_TRUE(kernel->doMapPoint(point(0, 0, 0), out));
  EXPECT_EQ(out, point(1, 2, 3));
  // One call threw, one returned nothing and one succeeded; a failure is not remembered, so each
  // mapping tried again.
  EXPECT_EQ(functor->calls, 3);
  EXPECT_EQ(texts(log, vorn::Info).back(), "Lazy field kernel has generated the field");
  // The helper strips the head of an entry, so the head's form is checked on the raw message.
  EXPECT_NE(log.Records().back().message.find(", sig unkown\n (& "), std::string::npos);
}

TEST(RegistrationKernels, InvertingKernelRecordsItsSourceAndClonesAsLazy)
{
  auto source = PreCachedKernel::New();
  auto kernel = InvertingKernel::New();
  kernel->setTransformFunctor(CountingFunctor::New());
  const auto time = kernel->GetMTime();
  kernel->setSourceKernel(source);
  EXPECT_GT(kernel->GetMTime(), time);
  EXPECT_EQ(kernel->getSourceKernel(), source.GetPointer());

  auto clone = kernel->Clone();
  ASSERT_TRUE(clone.IsNotNull());
  // Cloning gives a plain lazy kernel, which shares the functor but is no longer an inverting
  // kernel and so has no source. CreateAnother, checked below, keeps the class.
  EXPECT_STREQ(clone->GetNameOfClass(), "LazyRegistrationKernel");
  EXPECT_EQ(dynamic_cast<const InvertingKernel *>(clone.GetPointer()), nullptr);
  auto *lazyClone = dynamic_cast<LazyKernel *>(clone.GetPointer());
  ASSERT_NE(lazyClone, nullptr);
  EXPECT_EQ(lazyClone->getTransformFunctor(), kernel->getTransformFunctor());
  EXPECT_STREQ(kernel->CreateAnother()->GetNameOfClass(), "InvertingRegistrationKernel");

  std::ostringstream printed;
  kernel->Print(printed); // the model-less source kernel prints too
  EXPECT_NE(printed.str().find("Source kernel :"), std::string::npos);
}

TEST(TransformGenerationFunctor, NullPointSettings)
{
  auto functor = CountingFunctor::New();
  EXPECT_FALSE(functor->getNullPointUsage());
  // The most negative finite double; min() would be the smallest positive normal one.
  const double lowest = std::numeric_limits<double>::lowest();
  EXPECT_EQ(functor->getNullPoint(), point(lowest, lowest, lowest));

  const auto time = functor->GetMTime();
  // Setting values that are already in place must not advance the time, unlike the registration's
  // setters.
  functor->setNullPoint(point(lowest, lowest, lowest));
  functor->setNullPointUsage(false);
  EXPECT_EQ(functor->GetMTime(), time);

  // NaN is unequal to itself, so a point containing it differs even from its own copy, and setting
  // it twice counts as two changes.
  const Point withNaN = point(0, std::nan(""), 0);
  functor->setNullPoint(withNaN);
  const auto afterFirst = functor->GetMTime();
  EXPECT_GT(afterFirst, time);
  functor->setNullPoint(withNaN);
  EXPECT_GT(functor->GetMTime(), afterFirst);

  // Debug entries only with the debug flag (and the log book at DEBUG).
  VerboseLogbook verbose;
  vorn::testing::CapturingLogBackend log;
  functor->setNullPointUsage(true);
  EXPECT_TRUE(texts(log, vorn::Debug).empty());
  functor->SetDebug(true);
  // The switch is already on, yet an entry is expected: the setter logs before it finds out that
  // nothing changes.
  functor->setNullPointUsage(true);
  functor->getNullPointUsage();
  functor->SetDebug(false);
  EXPECT_EQ(texts(log, vorn::Debug),
            std::vector<std::string>({ "setting NullPointUsage to 1", "returning NullPointUsage of 1" }));
}

TEST(FieldDecomposer, FieldTransformsOnly)
{
  using Decomposer = cvn::core::FieldDecomposer<3, 3>;
  using Field = Decomposer::FieldType;
  auto field = Field::New();
  Field::SizeType size;
  size.Fill(4);
  field->SetRegions(size);
  // The argument asks for zero-initialised vectors, so the field describes no displacement.
  field->Allocate(true);
  auto fieldTransform = itk::DisplacementFieldTransform<double, 3>::New();
  fieldTransform->SetDisplacementField(field);

  Decomposer::FieldConstPointer out;
  EXPECT_TRUE(Decomposer::decomposeTransform(fieldTransform, out));
  // The same field object comes back, not a copy of it.
  EXPECT_EQ(out.GetPointer(), field.GetPointer());

  EXPECT_FALSE(Decomposer::decomposeTransform(itk::AffineTransform<double, 3>::New(), out));
  // A transform without a field returns false and leaves the earlier output in place, so callers
  // must check the result before using it.
  EXPECT_EQ(out.GetPointer(), field.GetPointer());

  try
  {
    // A null transform is an error and throws, whereas the wrong kind of transform just gives
    // false.
    Decomposer::decomposeTransform(nullptr, out);
    ADD_FAILURE() << "no exception";
  }
  catch (const cvn::core::ExceptionObject &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()),
              "Exception: Error decomposing field of transform. Passed kernel pointer is NULL.");
  }

  // A pre-cached kernel with a field model is limited to the field's grid.
  auto kernel = PreCachedKernel::New();
  kernel->setTransformModel(fieldTransform);
  auto representation = kernel->getLargestPossibleRepresentation();
  ASSERT_TRUE(representation.IsNotNull());
  // Four voxels at the default spacing of 1 make 4.0: the extent counts whole voxels, not the 3.0
  // between the outermost centres.
  EXPECT_EQ(representation->getSize()[0], 4.0);
  EXPECT_TRUE(kernel->hasLimitedRepresentation());
}
