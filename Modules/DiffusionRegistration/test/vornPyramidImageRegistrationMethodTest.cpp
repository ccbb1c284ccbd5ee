/*
 * Exercises the pyramid registration from its small rules up to complete runs. The helpers at the
 * top build phantom images, set state that a real run would otherwise produce, and turn a thrown
 * exception into text that can be compared. The tests check the level schedule, call the two
 * observers directly and read their log records, then go through the error messages and pixel type
 * pairs, and compare recovered transforms with known ones. Within a method object order matters:
 * parameters can be read only after a run, and only with the affine switch set as it was for that
 * run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "itkAffineTransform.h"
#include "itkEuler3DTransform.h"
#include "itkImageRegionConstIterator.h"
#include "itkImageRegistrationMethodv4.h"
#include <vnl/vnl_det.h>
#include "itkMattesMutualInformationImageToImageMetricv4.h"
#include "itkVectorImage.h"

#include "vornAccessByItkException.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornPyramidImageRegistrationMethod.h"
#include "vornPyramidRegistrationMethodHelper.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestCapturingLogBackend.h"

using namespace vorn::testing;

namespace
{
  using Method = vorn::PyramidImageRegistrationMethod;
  using DoubleImage = itk::Image<double, 3>;
  using Optimizer = itk::GradientDescentLineSearchOptimizerv4Template<double>;
  using AffineRegistration =
    itk::ImageRegistrationMethodv4<DoubleImage, DoubleImage, itk::AffineTransform<double, 3>>;
  using Euler = itk::Euler3DTransform<double>;
  using Affine = itk::AffineTransform<double, 3>;

  /** A registration whose level can be set, to drive the level observer. */
  class LevelRegistration : public AffineRegistration
  {
  public:
    using Self = LevelRegistration;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // Writes the protected level that a running registration would advance itself, so the observer
    // can be called for a chosen level without any image or metric.
    void SetLevel(itk::SizeValueType level) { this->m_CurrentLevel = level; }
  };

  /** An optimizer whose iteration and value can be set, for the iteration
   *  observer. */
  class StateOptimizer : public Optimizer
  {
  public:
    using Self = StateOptimizer;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    // Sets the two protected values that the iteration observer prints, so no optimization has to
    // run first.
    void SetState(itk::SizeValueType iteration, double value)
    {
      this->m_CurrentIteration = iteration;
      this->m_CurrentMetricValue = value;
    }
  };

  /** Exposes the per-pair registration, to feed it what Update() never does. */
  class OpenMethod : public Method
  {
  public:
    using Self = OpenMethod;
    using Pointer = itk::SmartPointer<Self>;
    // Creates the object directly, without asking the ITK object factories for a replacement.
    itkFactorylessNewMacro(Self);
    // The caller names both pixel types, because nothing here looks at the images to choose them.
    // That also allows a null image, which Update() would already have refused with its own
    // message.
    template <typename F, typename M>
    void RegisterPair(itk::Image<F, 3> *fixed, itk::Image<M, 3> *moving)
    {
      this->RegisterTwoImagesV4<F, 3, M, 3>(fixed, moving);
    }
  };

  // Callers go on using their ITK image after this call: the label image, for instance, is wrapped
  // several times and still read through its iterator in between.
  template <class TImage>
  vorn::Image::Pointer ToVorn(TImage *image)
  {
    return vorn::GrabItkImageMemory(image);
  }

  // The offset 0.2 keeps the background above zero: at the default scale a phantom value of 0
  // gives 20 and one of 0.35 gives 55, which fits each pixel type used here. Integer types drop
  // the fraction, so the scale must stay well above 1 for them. With 12 voxels per axis the image
  // lies in the range where the schedule has a single level.
  template <typename T>
  vorn::Image::Pointer Tiny(double scale = 100.0)
  {
    auto image = MakeImage<itk::Image<T, 3>>({ 12, 12, 12 }, [scale](const itk::Point<double, 3> &p) {
      return scale * (0.2 + PhantomValue(p));
    });
    return ToVorn(image.GetPointer());
  }

  // The rotation is about the phantom's centre and not the world origin, so x maps to R(x - c) + c
  // + t. The centre itself therefore moves by exactly t, about 2.7 mm, while points further out
  // also move with the rotation. The angles are in radians, the translation in mm.
  Euler::Pointer TruthRigid()
  {
    auto truth = Euler::New();
    itk::Point<double, 3> centre;
    for (unsigned int d = 0; d < 3; ++d)
      centre[d] = PhantomCentre[d];
    truth->SetCenter(centre);
    truth->SetRotation(0.04, -0.03, 0.05);
    Euler::OutputVectorType t;
    t[0] = 2.0;
    t[1] = -1.5;
    t[2] = 1.0;
    truth->SetTranslation(t);
    return truth;
  }

  // The prefix tells which kind of exception arrived. The general handler has to come last,
  // because it would also take any type derived from std::exception and the distinction would be
  // lost. Some messages begin with a blank of their own, which is why some expected texts read
  // "vorn: Moving" and others "vorn:No". Without an exception the result is "none".
  std::string ExceptionText(const std::function<void()> &f)
  {
    try
    {
      f();
    }
    catch (const vorn::Exception &e)
    {
      return std::string("vorn:") + e.GetDescription();
    }
    catch (const vorn::AccessByItkException &e)
    {
      return std::string("access:") + e.what();
    }
    catch (const std::exception &e)
    {
      return std::string("other:") + e.what();
    }
    return "none";
  }

  // Searching backwards from position 0 can match only at the very start, so a prefix that occurs
  // later in the text does not count.
  bool StartsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }
} // namespace

TEST(PyramidRegistration, ScheduleFollowsTheSmallestExtent)
{
  struct Row
  {
    unsigned long extent;
    std::vector<unsigned int> factors;
  };
  // The rows lie on both sides of each limit. A coarsest factor is used only while it leaves at
  // least 12 voxels: 96 / 8 = 12 gives four levels, whereas 95 / 8 is below 12 and the schedule
  // starts at 4. In the same way 48 and 24 are the smallest extents for factors 4 and 2. Even an
  // extent of 1 keeps the full resolution level.
  for (const Row &row : { Row{ 96, { 8, 4, 2, 1 } },
                          Row{ 95, { 4, 2, 1 } },
                          Row{ 48, { 4, 2, 1 } },
                          Row{ 47, { 2, 1 } },
                          Row{ 24, { 2, 1 } },
                          Row{ 23, { 1 } },
                          Row{ 1, { 1 } } })
  {
    const Method::Schedule schedule = Method::ScheduleForExtent(row.extent);
    EXPECT_EQ(schedule.levels, row.factors.size()) << row.extent;
    EXPECT_EQ(schedule.shrinkFactors, row.factors) << row.extent;
  }
  EXPECT_EQ(Method::ScheduleForExtent(96).maximumStep, 10.0);
  EXPECT_EQ(Method::ScheduleForExtent(23).convergenceWindow, 20u);
  // The smallest of the three extents decides: 30 lies between 24 and 47 and gives two levels,
  // although 300 alone would allow more.
  EXPECT_EQ(Method::ScheduleForExtent(std::min({ 300ul, 300ul, 30ul })).levels, 2u);
}

TEST(PyramidRegistration, LevelObserverArithmetic)
{
  CapturingLogBackend log;
  auto registration = LevelRegistration::New();
  auto optimizer = Optimizer::New();
  // Three iterations are chosen to show the rounding: the growth by 2.5 gives 7.5, which must be
  // cut to 7.
  optimizer->SetNumberOfIterations(3);
  optimizer->SetMaximumStepSizeInPhysicalUnits(10.0);
  registration->SetOptimizer(optimizer);
  auto command = vorn::PyramidOptControlCommandv4<LevelRegistration>::New();

  // Level 0 runs with the values as configured, so the observer must neither scale them nor log
  // anything.
  registration->SetLevel(0);
  command->Execute(registration.GetPointer(), itk::MultiResolutionIterationEvent());
  EXPECT_EQ(optimizer->GetNumberOfIterations(), 3u);
  EXPECT_TRUE(log.Records().empty());

  registration->SetLevel(1);
  command->Execute(registration.GetPointer(), itk::MultiResolutionIterationEvent());
  EXPECT_EQ(optimizer->GetNumberOfIterations(), 7u);
  EXPECT_NEAR(optimizer->GetMaximumStepSizeInPhysicalUnits(), 4.0, 1e-12);
  // Fatal on a wrong count, because the next lines index the records. The iteration count is
  // logged first and the step size second, each as a message of its own.
  ASSERT_EQ(log.Records().size(), 2u);
  EXPECT_EQ(log.Records()[0].message, "7");
  EXPECT_EQ(log.Records()[1].message, "4");

  // Starts again from round values to show that the changes accumulate, as each call works on what
  // the previous one left in the optimizer: 40 becomes 100, 250 and 625, while the step shrinks by
  // 0.4 each time, from 10 to 4, 1.6 and 0.64.
  optimizer->SetNumberOfIterations(40);
  optimizer->SetMaximumStepSizeInPhysicalUnits(10.0);
  std::vector<itk::SizeValueType> iterations;
  std::vector<double> steps;
  for (itk::SizeValueType level = 1; level < 4; ++level)
  {
    registration->SetLevel(level);
    command->Execute(registration.GetPointer(), itk::MultiResolutionIterationEvent());
    iterations.push_back(optimizer->GetNumberOfIterations());
    steps.push_back(optimizer->GetMaximumStepSizeInPhysicalUnits());
  }
  EXPECT_EQ(iterations, (std::vector<itk::SizeValueType>{ 100, 250, 625 }));
  EXPECT_NEAR(steps[0], 4.0, 1e-12);
  EXPECT_NEAR(steps[1], 1.6, 1e-12);
  EXPECT_NEAR(steps[2], 0.64, 1e-12);
  EXPECT_EQ(command->GetNameOfClass(), std::string("PyramidOptControlCommandv4<RegistrationType>"));
  EXPECT_EQ(command->GetClassHierarchy().front(), "PyramidOptControlCommandv4<RegistrationType>");

  // Another caller does nothing.
  log.Clear();
  // The optimizer is passed as the caller here. It is not the registration type the command was
  // made for, so nothing may be logged.
  command->Execute(optimizer.GetPointer(), itk::MultiResolutionIterationEvent());
  EXPECT_TRUE(log.Records().empty());
}

TEST(PyramidRegistration, IterationObserverRecord)
{
  CapturingLogBackend log;
  auto optimizer = StateOptimizer::New();
  auto metric = itk::MattesMutualInformationImageToImageMetricv4<DoubleImage, DoubleImage>::New();
  auto transform = Euler::New();
  // The position in the log line comes from the optimizer's metric, which takes its parameters
  // from the moving transform. Both links have to be in place before the command runs.
  metric->SetMovingTransform(transform);
  optimizer->SetMetric(metric);
  optimizer->SetState(12, -0.5);
  auto command = vorn::OptimizerIterationCommandv4<Optimizer>::New();

  // MultiResolutionIterationEvent derives from IterationEvent, so a check that also accepts
  // derived events would log a line at each level change.
  command->Execute(optimizer.GetPointer(), itk::MultiResolutionIterationEvent()); // derived: ignored
  command->Execute(optimizer.GetPointer(), itk::StartEvent());
  EXPECT_TRUE(log.Records().empty());
  command->Execute(optimizer.GetPointer(), itk::IterationEvent());
  ASSERT_EQ(log.Records().size(), 1u);
  // The parameters are streamed through ITK's own operator, so the expected text follows its array
  // format instead of repeating it by hand.
  std::ostringstream expected;
  expected << "[12] : -0.5 : " << transform->GetParameters();
  EXPECT_EQ(log.Records()[0].message, expected.str());
}

TEST(PyramidRegistration, ErrorTable)
{
  // Missing images: the moving one is reported first.
  auto empty = Method::New();
  EXPECT_EQ(ExceptionText([&] { empty->Update(); }), "vorn: Moving image is null");
  empty->SetMovingImage(Tiny<short>());
  EXPECT_TRUE(StartsWith(ExceptionText([&] { empty->Update(); }), "vorn: Fixed image"));
  // A null setter keeps the image.
  empty->SetMovingImage(nullptr);
  empty->SetFixedImage(Tiny<short>());
  // Reaching the mask message proves that the null setter above kept the moving image; otherwise
  // the moving image would be reported first again.
  EXPECT_EQ(ExceptionText([&] {
              empty->SetUseAffine(false);
              empty->SetUseFixedImageMask(true);
              empty->Update();
            }),
            "vorn:Registration with a fixed image mask: no mask image is set.");

  // A 4-D image.
  auto fourD = itk::Image<short, 4>::New();
  itk::Image<short, 4>::SizeType size4;
  size4.Fill(4);
  fourD->SetRegions(itk::Image<short, 4>::RegionType(size4));
  fourD->Allocate(true);
  auto method = Method::New();
  // The fixed image is valid, so the message can only come from the dimension of the moving one.
  method->SetFixedImage(Tiny<short>());
  method->SetMovingImage(ToVorn(fourD.GetPointer()));
  EXPECT_EQ(ExceptionText([&] { method->Update(); }), "vorn: Only 3D Images supported.");

  // Unsupported pixel types, and a vector image.
  const std::string list = " is not in (( short,3))(( unsigned short,3))((double,3))(( float,3))";
  // A scalar 3-D image whose component type is not in the list. The text must also name the
  // supported combinations, down to their exact spacing.
  method->SetMovingImage(Tiny<int>());
  std::string text = ExceptionText([&] { method->Update(); });
  EXPECT_TRUE(StartsWith(text, "access:Pixel type ")) << text;
  EXPECT_NE(text.find(list), std::string::npos) << text;
  // Its component type short is supported, but a vector of two components is a different pixel
  // type and must be refused all the same.
  auto vector = itk::VectorImage<short, 3>::New();
  itk::VectorImage<short, 3>::SizeType size3;
  size3.Fill(4);
  vector->SetRegions(itk::VectorImage<short, 3>::RegionType(size3));
  vector->SetVectorLength(2);
  vector->Allocate(true);
  method->SetMovingImage(ToVorn(vector.GetPointer()));
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->Update(); }), "access:Pixel type "));

  // No registration yet.
  double parameters[12];
  EXPECT_EQ(ExceptionText([&] { method->GetParameters(parameters); }),
            "vorn:No parameters were estimated yet, call Update() first.");
  // Before any run the matrix getter returns the identity, unlike the parameter getter, which
  // throws.
  EXPECT_EQ(method->GetLastRotationMatrix(), Method::RotationMatrixType().set_identity());
  // The resampling dispatches first (the vector image is refused), then reads the parameters.
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->GetResampledMovingImage(); }), "access:Pixel type "));
  // With a supported image the dispatch succeeds, and the missing parameters become the first
  // thing to be reported.
  method->SetMovingImage(Tiny<short>());
  EXPECT_EQ(ExceptionText([&] { method->GetResampledMovingImage(); }),
            "vorn:No parameters were estimated yet, call Update() first.");

  // A run, then the switch flipped: reading throws instead of reading 12 of 6.
  method->SetUseAffine(false);
  method->Update();
  method->GetParameters(parameters);
  method->SetUseAffine(true);
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->GetParameters(parameters); }), "vorn:The parameters were"));
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->GetLastRotationMatrix(); }), "vorn:The parameters were"));
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->GetResampledMovingImage(); }), "vorn:The parameters were"));
  // Setting the switch back makes the stored result readable again, so flipping it discards
  // nothing. A throw here would end the test.
  method->SetUseAffine(false);
  double kept[6];
  method->GetParameters(kept);

  // A cast that fails reports the failure and keeps the previous result.
  auto open = OpenMethod::New();
  open->SetUseAffine(false);
  open->SetFixedImage(Tiny<short>());
  open->SetMovingImage(Tiny<short>());
  // A successful run comes first, so that there is a result which the failing call below could
  // overwrite.
  open->Update();
  double before[6], after[6];
  open->GetParameters(before);
  itk::Image<short, 3>::Pointer moving;
  vorn::CastToItkImage(Tiny<short>().GetPointer(), moving);
  // The null fixed image goes straight to the per-pair step, past the checks in Update(). The
  // failure must arrive as a vorn exception with this prefix.
  text = ExceptionText([&] { open->RegisterPair<short, short>(nullptr, moving.GetPointer()); });
  EXPECT_TRUE(StartsWith(text, "vorn:Registration failed with exception: ")) << text;
  open->GetParameters(after);
  // Exact comparison is intended: the values must be untouched, not merely close.
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_EQ(before[i], after[i]);
}

TEST(PyramidRegistration, AllSixteenPixelPairsRun)
{
  // The same content in each type: every pair starts at its optimum.
  const std::vector<vorn::Image::Pointer> images = { Tiny<short>(), Tiny<unsigned short>(), Tiny<float>(),
                                                     Tiny<double>() };
  for (const auto &fixed : images)
    for (const auto &moving : images)
    {
      auto method = Method::New();
      method->SetUseAffine(false);
      method->SetUseMutualInformation(false); // 12^3 voxels are too few for a stable histogram
      method->SetFixedImage(fixed);
      method->SetMovingImage(moving);
      ASSERT_NO_THROW(method->Update()) << fixed->GetPixelType().GetComponentTypeAsString() << " / "
                                        << moving->GetPixelType().GetComponentTypeAsString();
      double parameters[6];
      method->GetParameters(parameters);
      for (double p : parameters)
        EXPECT_TRUE(std::isfinite(p));
      // A determinant of 1 confirms a proper rotation, without scaling or reflection, whatever
      // small angles the run ended with.
      EXPECT_NEAR(vnl_det(method->GetLastRotationMatrix()), 1.0, 1e-9);
    }
}

TEST(PyramidRegistration, RecoversRigidAndAffineMapsOnPhantoms)
{
  auto truth = TruthRigid();
  auto target = MakeTarget<itk::Image<float, 3>>(1000.0, SmallPhantomGrid);
  // The moving image has other intensities than the target, because its values pass through a
  // monotone remap: background 0 becomes 100 and a phantom value of 1 becomes 1400. Equal anatomy
  // therefore does not mean equal grey values.
  auto moving = MakeMoving<itk::Image<short, 3>>(*truth, 1000.0, SmallPhantomGrid);

  for (bool affine : { false, true })
  {
    auto method = Method::New();
    method->SetUseAffine(affine);
    method->SetFixedImage(ToVorn(target.GetPointer()));
    method->SetMovingImage(ToVorn(moving.GetPointer()));
    method->Update();
    double parameters[12];
    method->GetParameters(parameters);
    // The length must match the transform that receives the values: 12 for the affine map, 6 for
    // the rigid one.
    itk::OptimizerParameters<double> values(affine ? 12 : 6);
    for (unsigned int i = 0; i < values.Size(); ++i)
      values[i] = parameters[i];
    // The common base class lets one pointer hold either transform for the comparison below.
    itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer found;
    if (affine)
      found = Affine::New().GetPointer();
    else
      found = Euler::New().GetPointer();
    // No centre is set on the new transform, so it stays at the world origin. The result can only
    // agree with the truth, which turns about the phantom's centre, if the stored parameters
    // already describe the complete map about the origin.
    found->SetParameters(values);
    // Compares the two maps point by point and not their parameters, since the same map has
    // different translations for different centres. On this grid that means 16 x 16 x 12 = 3072
    // points, and the mean must stay below 0.5 mm, a quarter of a voxel.
    const double error = MeanDisplacementError(*target, *truth, [&](const itk::Point<double, 3> &x) {
      return found->TransformPoint(x);
    });
    EXPECT_LT(error, 0.5) << (affine ? "affine" : "rigid");
    if (affine)
    {
      // For the affine map the matrix is stored row by row in the first nine parameters, so row 1,
      // column 2 is parameter 5. The last three are the translation.
      const auto matrix = method->GetLastRotationMatrix();
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 3; ++c)
          EXPECT_EQ(matrix(r, c), parameters[3 * r + c]);
    }
  }
}

TEST(PyramidRegistration, CentreOfMassStartIsPartOfTheStoredMapping)
{
  // A pure shift along x. Without rotation the centre has no influence, so the expected
  // translation is simply 15, 0, 0.
  auto truth = Euler::New();
  Euler::OutputVectorType t;
  t[0] = 15.0;
  t[1] = 0.0;
  t[2] = 0.0;
  truth->SetTranslation(t);
  auto target = MakeTarget<itk::Image<float, 3>>(1000.0, SmallPhantomGrid);
  auto moving = MakeMoving<itk::Image<float, 3>>(*truth, 1000.0, SmallPhantomGrid);

  // Has to exist before Update(), because the message about the initial position is logged during
  // the run.
  CapturingLogBackend log;
  auto method = Method::New();
  method->SetUseAffine(false);
  method->SetCenterOfMassInitialization(true);
  method->SetFixedImage(ToVorn(target.GetPointer()));
  method->SetMovingImage(ToVorn(moving.GetPointer()));
  method->Update();
  double parameters[6];
  method->GetParameters(parameters);
  // A rigid result holds three angles and then the translation. If the shift found by the centre
  // of mass start were left out of the stored values, only the remaining correction would appear
  // here instead of the full 15 mm.
  EXPECT_NEAR(parameters[3], 15.0, 0.5);
  EXPECT_NEAR(parameters[4], 0.0, 0.5);
  EXPECT_NEAR(parameters[5], 0.0, 0.5);
  bool initialised = false;
  for (const auto &record : log.Records())
    initialised = initialised || StartsWith(record.message, "Initialized Rigid position :  ");
  EXPECT_TRUE(initialised);
}

TEST(PyramidRegistration, Resampling)
{
  // Labels on the fixed grid, shifted by exactly one voxel (2 mm along x).
  auto labels = MakeImage<itk::Image<unsigned char, 3>>({ 12, 12, 12 }, [](const itk::Point<double, 3> &p) {
    return std::floor(PhantomValue(p) * 5.0) * 10.0;
  });
  auto method = Method::New();
  method->SetUseAffine(false);
  // The fixed image supplies the grid only. It has the same size, spacing and origin as the
  // labels, so the identity map samples exactly at voxel centres.
  method->SetFixedImage(Tiny<float>(1.0));
  method->SetMovingImage(ToVorn(labels.GetPointer()));

  // The second overload: the given values for this call only.
  double identity[6] = { 0, 0, 0, 0, 0, 0 };
  vorn::Image::Pointer same = method->GetResampledMovingImage(ToVorn(labels.GetPointer()), identity);
  // The result keeps the pixel type of the image passed in, although the fixed image is float.
  EXPECT_EQ(same->GetPixelType(), (vorn::MakePixelType<itk::Image<unsigned char, 3>>(1)));
  itk::Image<unsigned char, 3>::Pointer back;
  vorn::CastToItkImage(same.GetPointer(), back);
  EXPECT_EQ(back->GetLargestPossibleRegion(), labels->GetLargestPossibleRegion());
  EXPECT_EQ(back->GetOrigin(), labels->GetOrigin());
  itk::ImageRegionConstIterator<itk::Image<unsigned char, 3>> a(back, back->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<itk::Image<unsigned char, 3>> b(labels, labels->GetLargestPossibleRegion());
  // Both iterators walk regions of equal size in the same order, so they always point at the same
  // voxel.
  for (; !a.IsAtEnd(); ++a, ++b)
    ASSERT_EQ(a.Get(), b.Get());
  // The values passed to the call above must not have been stored as a result of the method.
  EXPECT_EQ(ExceptionText([&] { method->GetResampledMovingImage(); }),
            "vorn:No parameters were estimated yet, call Update() first.");

  // Nearest neighbour wins over windowed sinc: only input values come out.
  std::set<unsigned char> values;
  // The iterator stood at its end after the comparison and has to be rewound.
  for (b.GoToBegin(); !b.IsAtEnd(); ++b)
    values.insert(b.Get());
  // Zero is allowed in addition, for fixed voxels that map outside the label image.
  values.insert(0);
  method->SetUseWindowedSinc(true);
  method->SetUseNearestNeighbor(true);
  // Three angles in radians and a shift in mm. The shifts are no multiples of the 2 mm spacing, so
  // sample points fall between voxels, where windowed sinc would produce new values.
  double moved[6] = { 0.1, 0.05, -0.08, 1.3, -0.7, 0.4 };
  vorn::Image::Pointer nearest = method->GetResampledMovingImage(ToVorn(labels.GetPointer()), moved);
  vorn::CastToItkImage(nearest.GetPointer(), back);
  // The iterator is built anew, because the old one is tied to the image that was held before the
  // second cast.
  for (a = itk::ImageRegionConstIterator<itk::Image<unsigned char, 3>>(back, back->GetLargestPossibleRegion());
       !a.IsAtEnd();
       ++a)
    ASSERT_TRUE(values.count(a.Get())) << int(a.Get());

  // A 4-D image is refused by the dispatch.
  auto fourD = itk::Image<float, 4>::New();
  itk::Image<float, 4>::SizeType size4;
  size4.Fill(3);
  fourD->SetRegions(itk::Image<float, 4>::RegionType(size4));
  fourD->Allocate(true);
  EXPECT_EQ(ExceptionText([&] { method->GetResampledMovingImage(ToVorn(fourD.GetPointer()), moved); }),
            "access:Dimension 4 is not in (3)");
  // Without a fixed image or an image: a clear error.
  auto bare = Method::New();
  EXPECT_TRUE(StartsWith(ExceptionText([&] { bare->GetResampledMovingImage(ToVorn(labels.GetPointer()), moved); }),
                         "vorn:Resampling needs a fixed image"));
  EXPECT_TRUE(StartsWith(ExceptionText([&] { method->GetResampledMovingImage(nullptr, moved); }), "vorn:Resampling"));
}
