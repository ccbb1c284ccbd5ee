/*
 * Checks how registration kernels are inverted, from the choice of an inverter to the kind of
 * inverse returned. A generator looks for a responsible inverter in a shared stack, which holds a
 * default inverter above one for null kernels; a kernel that neither accepts raises an exception.
 * An analytic inverse comes back as a finished pre-cached kernel. Otherwise the result keeps its
 * source kernel and a functor that generates the field later, which needs an inverse field
 * representation. The helpers build the transforms, kernels and grids that lead into these
 * branches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "itkAffineTransform.h"
#include "itkGenericVectorFieldTransform.h"

#include "cvnFieldByFieldInversionFunctor.h"
#include "cvnFieldByModelInversionFunctor.h"
#include "cvnInverseRegistrationKernelGenerator.h"
#include "cvnInvertingRegistrationKernel.h"
#include "cvnLazyRegistrationKernel.h"
#include "cvnNullRegistrationKernel.h"
#include "cvnPreCachedRegistrationKernel.h"

namespace
{
  using Generator = cvn::core::InverseRegistrationKernelGenerator<3, 3>;
  using PreCachedKernel = cvn::core::PreCachedRegistrationKernel<3, 3>;
  using LazyKernel = cvn::core::LazyRegistrationKernel<3, 3>;
  using InvertingKernel = cvn::core::InvertingRegistrationKernel<3, 3>;
  using NullKernel = cvn::core::NullRegistrationKernel<3, 3>;
  using Stacks = cvn::core::KernelInverterStack<3, 3>;
  using DefaultInverter = cvn::core::DefaultKernelInverter<3, 3>;
  using NullInverter = cvn::core::NullRegistrationKernelInverter<3, 3>;
  using ByModel = cvn::core::functors::FieldByModelInversionFunctor<3, 3>;
  using ByField = cvn::core::functors::FieldByFieldInversionFunctor<3, 3>;
  using FieldTransform = itk::GenericVectorFieldTransform<double, 3, 3>;
  using Descriptor = cvn::core::FieldRepresentationDescriptor<3>;
  using Affine = itk::AffineTransform<double, 3>;
  using Point = itk::Point<double, 3>;

  Point point(double x, double y, double z)
  {
    Point p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  // The kernel gets its transform model right away, so an inverter has nothing to generate before
  // it can examine the model.
  PreCachedKernel::Pointer kernelOf(itk::Transform<double, 3, 3> *transform)
  {
    auto kernel = PreCachedKernel::New();
    kernel->setTransformModel(transform);
    return kernel;
  }

  // The determinant is 1.1 * (0.9 * 1.2 - 0.05 * 0.1) + 0.2 * 0.1 * 1.2 = 1.2065, so an analytic
  // inverse exists. The off-diagonal entries and the translation keep the axes from being
  // independent, which makes the round trip test stricter.
  Affine::Pointer invertibleAffine()
  {
    auto affine = Affine::New();
    Affine::MatrixType matrix;
    matrix[0][0] = 1.1; matrix[0][1] = 0.2; matrix[0][2] = 0.0;
    matrix[1][0] = -0.1; matrix[1][1] = 0.9; matrix[1][2] = 0.05;
    matrix[2][0] = 0.0; matrix[2][1] = 0.1; matrix[2][2] = 1.2;
    affine->SetMatrix(matrix);
    Affine::OutputVectorType translation;
    translation[0] = 3.0; translation[1] = -2.0; translation[2] = 1.5;
    affine->SetTranslation(translation);
    return affine;
  }

  // Identity with the last diagonal entry set to zero, so the determinant is 0 and z is lost: (1,
  // 2, 3) and (1, 2, 9) both map to (1, 2, 0). No analytic inverse can exist.
  Affine::Pointer singularAffine()
  {
    auto affine = Affine::New();
    Affine::MatrixType matrix;
    matrix.SetIdentity();
    matrix[2][2] = 0.0;
    affine->SetMatrix(matrix);
    return affine;
  }

  // Describes a field region with the same extent and the same spacing along all three axes;
  // nothing else is set on the descriptor.
  Descriptor::Pointer grid(double extent, double spacing)
  {
    auto descriptor = Descriptor::New();
    Descriptor::SizeType size;
    size.Fill(extent);
    descriptor->setSize(size);
    Descriptor::SpacingType s;
    s.Fill(spacing);
    descriptor->setSpacing(s);
    return descriptor;
  }

  // Builds a field transform with n grid points per axis. The 18 fixed parameters follow the usual
  // ITK field layout for three dimensions: size at 0 to 2, origin at 3 to 5, spacing at 6 to 8 and
  // the direction matrix at 9 to 17. The origin keeps the zeros from Fill.
  FieldTransform::Pointer zeroField(unsigned int n)
  {
    auto transform = FieldTransform::New();
    FieldTransform::FixedParametersType fixed(18);
    fixed.Fill(0.0);
    for (unsigned int i = 0; i < 3; ++i)
    {
      fixed[i] = n;
      fixed[6 + i] = 1.0;
      // Reaches indices 9, 13 and 17, the diagonal of the 3x3 direction matrix, which makes it the
      // identity.
      fixed[9 + 4 * i] = 1.0;
    }
    transform->SetFixedParameters(fixed);
    return transform;
  }

  /** A kernel class no inverter knows. */
  class StrangeKernel : public cvn::core::RegistrationKernelBase<3, 3>
  {
  public:
    using Self = StrangeKernel;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(StrangeKernel, RegistrationKernelBase);
    // These overrides do as little as possible: no representation, nothing to precompute and no
    // point mapped. The tests need just the type and its printed text.
    RepresentationDescriptorConstPointer getLargestPossibleRepresentation() const override { return nullptr; }
    void precomputeKernel() const override {}
    bool doMapPoint(const InputPointType &, OutputPointType &) const override { return false; }

  protected:
    StrangeKernel() = default;
    // The marker must remain the last output, because a test expects it at the very end of an
    // exception description.
    void PrintSelf(std::ostream &os, itk::Indent indent) const override
    {
      Superclass::PrintSelf(os, indent);
      os << indent << "strange kernel marker" << std::endl;
    }
  };

  std::string printed(const itk::LightObject &object)
  {
    std::ostringstream stream;
    object.Print(stream);
    return stream.str();
  }
} // namespace

TEST(KernelInversion, StackHoldsTheDefaultInverterAboveTheNullInverter)
{
  auto generator = Generator::New();
  auto affine = invertibleAffine();
  // One inversion beforehand makes sure the shared stack is in use before it is printed, so the
  // test does not depend on others having run earlier.
  generator->generateInverse(*kernelOf(affine), nullptr, nullptr);

  const std::string text = printed(*Stacks::StaticStackType::getStack());
  EXPECT_NE(text.find("Provider count: 2"), std::string::npos) << text;
  const auto top = text.find("DefaultKernelInverter<3,3>");
  const auto bottom = text.find("NullRegistrationKernelInverter<3,3>");
  ASSERT_NE(top, std::string::npos);
  ASSERT_NE(bottom, std::string::npos);
  // The stack prints its content in descending priority, so the smaller text position belongs to
  // the inverter with the higher priority.
  EXPECT_LT(top, bottom);
  EXPECT_NE(text.find("Stack content (in descending priority): "), std::string::npos);
}

TEST(KernelInversion, FirstCallsFromManyThreadsBuildOneStack)
{
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Each thread writes only its own element and the vector is read after the joins, so no lock is
  // needed.
  std::vector<const void *> stacks(8, nullptr);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // An exception that leaves a thread function terminates the program, so failures are counted
      // here and checked in the main thread.
      try
      {
        auto generator = Generator::New();
        generator->generateInverse(*NullKernel::New(), nullptr, nullptr);
        stacks[i] = Stacks::StaticStackType::getStack();
      }
      catch (...)
      {
        ++failures;
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (const void *stack : stacks)
    EXPECT_EQ(stack, stacks[0]);
  // Eight threads have asked for an inversion, yet the stack must hold just the two inverters and
  // no repeated entries.
  EXPECT_EQ(Stacks::StaticStackType::getStack()->getProviderCount(), 2u);
}

TEST(KernelInversion, InvertibleAffineGivesAPreCachedAnalyticInverse)
{
  auto affine = invertibleAffine();
  auto kernel = kernelOf(affine);
  auto inverse = Generator::New()->generateInverse(*kernel, nullptr, nullptr);
  auto *preCached = dynamic_cast<PreCachedKernel *>(inverse.GetPointer());
  ASSERT_NE(preCached, nullptr);
  for (const Point &p : { point(0, 0, 0), point(10, -20, 5), point(-7.5, 3.25, 100) })
  {
    // Maps the point forward with the source and back with the inverse. For the origin the forward
    // step gives the translation (3, -2, 1.5), which the inverse must bring back to (0, 0, 0)
    // within 1e-9 per coordinate.
    const Point mapped = kernel->getTransformModel()->TransformPoint(p);
    const Point back = preCached->getTransformModel()->TransformPoint(mapped);
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(back[i], p[i], 1e-9);
  }
}

TEST(KernelInversion, SingularAffineNeedsAnInverseRepresentationAndGeneratesLazily)
{
  auto kernel = kernelOf(singularAffine());
  auto generator = Generator::New();
  // Without a representation there is no region for which an inverse field could be generated, so
  // the request must fail at once and not later, when the field is needed.
  try
  {
    generator->generateInverse(*kernel, nullptr, nullptr);
    FAIL() << "no exception";
  }
  catch (const cvn::core::ServiceException &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("Error: cannot invert kernel. Reason: pInverseFieldRepresentation "
                                                   "not present."),
              std::string::npos);
  }

  auto representation = grid(8.0, 1.0);
  auto inverse = generator->generateInverse(*kernel, nullptr, representation);
  auto *inverting = dynamic_cast<InvertingKernel *>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  // No field has been computed yet; so far the inverse holds its source kernel and the functor
  // that can generate the transform.
  EXPECT_FALSE(inverting->transformExists());
  EXPECT_EQ(inverting->getSourceKernel(), kernel.GetPointer());
  const auto *functor = dynamic_cast<const ByModel *>(inverting->getTransformFunctor());
  ASSERT_NE(functor, nullptr);
  // These are the values the functor gets when nothing has been configured on the generator: 20
  // iterations, a stop value of 0.0 and no null point.
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
  EXPECT_EQ(functor->getStopValue(), 0.0);
  EXPECT_EQ(functor->getInFieldRepresentation(), representation.GetPointer());
  EXPECT_FALSE(functor->getNullPointUsage());
}

TEST(KernelInversion, GeneratorNullPointSettingsReachTheFunctor)
{
  auto generator = Generator::New();
  const auto before = generator->GetMTime();
  // Setting a value that is already present must not count as a change. The unchanged time also
  // shows that null point usage is off at the start.
  generator->setNullPoint(generator->getNullPoint());
  generator->setNullPointUsage(false);
  EXPECT_EQ(generator->GetMTime(), before);
  generator->setNullPointUsage(true);
  generator->setNullPoint(point(-1, -2, -3));
  EXPECT_GT(generator->GetMTime(), before);

  // The singular model forces the functor branch. An analytic inverse would have no functor in
  // which the null point settings could be looked up.
  auto inverse = generator->generateInverse(*kernelOf(singularAffine()), nullptr, grid(4.0, 1.0));
  const auto *functor = dynamic_cast<InvertingKernel *>(inverse.GetPointer())->getTransformFunctor();
  EXPECT_TRUE(functor->getNullPointUsage());
  EXPECT_EQ(functor->getNullPoint(), point(-1, -2, -3));
}

TEST(KernelInversion, FieldModelGetsTheFieldByFieldFunctor)
{
  auto field = zeroField(4);
  auto kernel = kernelOf(field);
  auto inverse = Generator::New()->generateInverse(*kernel, nullptr, grid(4.0, 1.0));
  auto *inverting = dynamic_cast<InvertingKernel *>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  EXPECT_EQ(inverting->getSourceKernel(), kernel.GetPointer());
  const auto *functor = dynamic_cast<const ByField *>(inverting->getTransformFunctor());
  ASSERT_NE(functor, nullptr);
  // The functor for fields refers to the source kernel itself, so the inverting kernel and its
  // functor must name the same one.
  EXPECT_EQ(functor->getSourceKernel(), kernel.GetPointer());
  EXPECT_EQ(functor->getNumberOfIterations(), 20u);
}

TEST(KernelInversion, LazySourceIsGeneratedDuringInversion)
{
  auto representation = grid(4.0, 1.0);
  // The affine itself could be inverted analytically, but this functor produces a field from it.
  // The inverter therefore meets a field model once the lazy kernel has been generated.
  auto functor = ByModel::New(invertibleAffine(), representation);
  auto lazy = LazyKernel::New();
  lazy->setTransformFunctor(functor);
  // Confirms that the field does not exist beforehand, so its later existence must be due to the
  // inversion.
  ASSERT_FALSE(lazy->transformExists());
  auto inverse = Generator::New()->generateInverse(*lazy, nullptr, representation);
  EXPECT_TRUE(lazy->transformExists());
  // A generated field model has no analytic inverse: inverted field by field.
  auto *inverting = dynamic_cast<InvertingKernel *>(inverse.GetPointer());
  ASSERT_NE(inverting, nullptr);
  EXPECT_NE(dynamic_cast<const ByField *>(inverting->getTransformFunctor()), nullptr);
}

TEST(KernelInversion, NullKernelAndUnknownKernels)
{
  auto nullKernel = NullKernel::New();
  auto inverse = Generator::New()->generateInverse(*nullKernel, nullptr, nullptr);
  ASSERT_NE(dynamic_cast<NullKernel *>(inverse.GetPointer()), nullptr);
  // The base class pointer gives both sides of the comparison the same type. The inverse must be a
  // new null kernel and not the source handed back.
  const cvn::core::RegistrationKernelBase<3, 3> *original = nullKernel.GetPointer();
  EXPECT_NE(inverse.GetPointer(), original);

  auto strange = StrangeKernel::New();
  try
  {
    Generator::New()->generateInverse(*strange, nullptr, nullptr);
    FAIL() << "no exception";
  }
  catch (const cvn::core::MissingProviderException &e)
  {
    const std::string description = e.GetDescription();
    EXPECT_NE(description.find("No responsible inverter available for given kernel. Kernel:"), std::string::npos);
    const std::string tail = "strange kernel marker\n";
    // Protects the subtraction below: with a shorter description the unsigned difference would
    // wrap around and substr would throw std::out_of_range.
    ASSERT_GE(description.size(), tail.size());
    EXPECT_EQ(description.substr(description.size() - tail.size()), tail);
  }

  // The inverters refuse kernels of the other kind.
  EXPECT_THROW(DefaultInverter::New()->invertKernel(*strange, nullptr, nullptr, false, point(0, 0, 0)),
               cvn::core::ServiceException);
  // A direct call skips the stack's search for a responsible provider, so the inverter's own check
  // has to reject the kernel.
  try
  {
    NullInverter::New()->invertKernel(*strange, nullptr, nullptr, false, point(0, 0, 0));
    FAIL() << "no exception";
  }
  catch (const cvn::core::ServiceException &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("cannot cast to NullRegistrationKernel: 0"), std::string::npos);
  }
}

TEST(KernelInversion, StackAddAndRemoveByPolicy)
{
  // Passing true fills a new stack with the two default inverters, while false, used at the end,
  // leaves it empty. Working on a separate stack keeps the removals below away from the shared
  // one.
  auto stack = Stacks::StackType::New(true);
  EXPECT_EQ(stack->getProviderCount(), 2u);
  ASSERT_NE(stack->findProvider(*NullKernel::New()), nullptr);
  auto *top = stack->findProvider(*kernelOf(invertibleAffine()));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->getProviderName(), "DefaultKernelInverter<3,3>");
  EXPECT_EQ(top->getDescription(), "DefaultKernelInverter, InputDimension: 3, OutputDimension: 3.");

  // A provider that is already in the stack is refused, so the count stays at two.
  EXPECT_FALSE(stack->addProviderByPolicy(top));
  EXPECT_EQ(stack->getProviderCount(), 2u);
  // Same class as the bottom entry but another instance. The refusal shows that a matching type is
  // not enough for removal.
  auto stranger = NullInverter::New();
  EXPECT_FALSE(stack->removeProviderByPolicy(stranger));

  auto *bottom = stack->findProvider(*NullKernel::New());
  // The stack may have held the last reference to this inverter, so the raw pointer is not used
  // again after the removal.
  EXPECT_TRUE(stack->removeProviderByPolicy(bottom));
  EXPECT_EQ(stack->getProviderCount(), 1u);
  EXPECT_EQ(stack->findProvider(*kernelOf(invertibleAffine())), top);
  // The remaining default inverter does not take over for null kernels, so the search ends with a
  // null pointer.
  EXPECT_EQ(stack->findProvider(*NullKernel::New()), nullptr);

  EXPECT_EQ(Stacks::StackType::New(false)->getProviderCount(), 0u);
}
