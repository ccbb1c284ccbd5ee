/*
 * Checks the settings, level-by-level adjustments, identity strings and start-up refusals of the
 * default rigid and affine registration algorithms. Settings are mostly read and written by
 * property name through the common MetaPropertyAlgorithmBase interface, so one helper,
 * expectSettings, serves the default and the boxed variants alike. The level test calls setUpLevel
 * directly, in the order 0, 1, 2 on one instance, because expected values follow from that
 * sequence. The refusal tests call getRegistration with an image or the pyramids absent and
 * inspect the exception, so no registration runs to its end here.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "itkLinearInterpolateImageFunction.h"

#include "cvnITKAffineMattesMIMultiResRegistrationAlgorithm.h"
#include "cvnITKEuler3DMattesMIMultiResRegistrationAlgorithm.h"
#include "vornRegistrationTestAlgorithms.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestEventRecorder.h"

using namespace vorn::testing;

namespace
{
  using Interpolator = cvn::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<FloatImage, double>>;
  using RigidUID = cvn::algorithm::vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy;
  using AffineUID = cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy;
  using BoxedRigid = cvn::algorithm::boxed::
    ITKEuler3DMattesMIMultiResRegistrationAlgorithm<FloatImage, FloatImage, RigidUID, Interpolator,
                                                    cvn::algorithm::itk::NoComponentInitializationPolicy>;
  using BoxedAffine = cvn::algorithm::boxed::
    ITKAffineMattesMIMultiResRegistrationAlgorithm<FloatImage, FloatImage, AffineUID, Interpolator,
                                                   cvn::algorithm::itk::NoComponentInitializationPolicy>;

  // T must be exactly the published type of the property, since a mismatch makes the unwrapping
  // fail. The failure is recorded with EXPECT because the ASSERT macros of GoogleTest cannot be
  // used in a function that returns a value.
  template <class T>
  T read(const cvn::algorithm::MetaPropertyAlgorithmBase &algorithm, const std::string &name)
  {
    // Value-initialised so that a defined value is returned even when the unwrapping fails.
    T value{};
    EXPECT_TRUE(cvn::core::MetaPropertyAccessor<T>::unwrapPropertyValue(algorithm.getProperty(name), value)) << name;
    return value;
  }

  // Builds optimizer scales with the linear parameters first and three translations last. For
  // example, scales(3, 1.0, 0.001) gives six entries, 1, 1, 1, 0.001, 0.001, 0.001, and scales(9,
  // ...) gives twelve.
  itk::Array<double> scales(unsigned int linear, double linearValue, double translationValue)
  {
    itk::Array<double> result(linear + 3);
    for (unsigned int i = 0; i < result.Size(); ++i)
      result[i] = i < linear ? linearValue : translationValue;
    return result;
  }

  /** The settings every layer publishes, as read after New(). */
  struct Expected
  {
    // Six entries for the rigid model and twelve for the affine one; scales must have the same
    // length.
    itk::Array<double> parameters;
    itk::Array<double> scales;
    double maximumStep;
    double minimumStep;
    double relaxation;
    unsigned long bins;
    // When true, expectSettings skips the comparison of NumberOfSpatialSamples.
    bool useAllPixels;
    bool preinit;
  };

  // Compares one algorithm with the expected record and with the values that are the same for the
  // default and boxed variants, such as 200 iterations and three levels, which are written here as
  // literals. The template argument of each read also pins the published type, so changing a
  // property from unsigned int to unsigned long fails here even if its number stays the same.
  void expectSettings(const cvn::algorithm::MetaPropertyAlgorithmBase &algorithm, const Expected &expected)
  {
    EXPECT_EQ(read<itk::OptimizerParameters<double>>(algorithm, "TransformParameters"),
              itk::OptimizerParameters<double>(expected.parameters));
    EXPECT_EQ(read<itk::Array<double>>(algorithm, "Scales"), expected.scales);
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "MaximumStepLength"), expected.maximumStep);
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "MinimumStepLength"), expected.minimumStep);
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "RelaxationFactor"), expected.relaxation);
    EXPECT_EQ(read<unsigned long>(algorithm, "NumberOfIterations"), 200u);
    EXPECT_DOUBLE_EQ(read<double>(algorithm, "GradientMagnitudeTolerance"), 1e-4);
    EXPECT_EQ(read<unsigned long>(algorithm, "NumberOfHistogramBins"), expected.bins);
    EXPECT_EQ(read<bool>(algorithm, "UseAllPixels"), expected.useAllPixels);
    // The sample count is compared only where the metric samples; with all pixels in use its value
    // is left open.
    if (!expected.useAllPixels)
    {
      EXPECT_EQ(read<unsigned long>(algorithm, "NumberOfSpatialSamples"), 20000u);
    }
    EXPECT_EQ(read<unsigned int>(algorithm, "ResolutionLevels"), 3u);
    EXPECT_EQ(read<bool>(algorithm, "PreinitTransform"), expected.preinit);
    EXPECT_FALSE(read<bool>(algorithm, "PreinitByCenterOfGravity"));
    EXPECT_TRUE(read<bool>(algorithm, "CropInputImagesByMasks"));
    EXPECT_FALSE(read<bool>(algorithm, "ComputeFinalMetricValue"));
    // An unknown name must yield a null property instead of an exception.
    EXPECT_EQ(algorithm.getProperty("NoSuchProperty"), nullptr);

    // The order counts as well as the content, because the loop below compares position by
    // position. A new property therefore needs its name inserted here at the place where
    // getPropertyInfos lists it.
    const std::vector<std::string> names = { "CropInputImagesByMasks", "ComputeFinalMetricValue", "PreinitTransform",
                                             "PreinitByCenterOfGravity", "TransformParameters", "Scales",
                                             "MaximumStepLength", "MinimumStepLength", "RelaxationFactor",
                                             "NumberOfIterations", "GradientMagnitudeTolerance",
                                             "NumberOfHistogramBins", "NumberOfSpatialSamples", "UseAllPixels",
                                             "ResolutionLevels" };
    const auto infos = algorithm.getPropertyInfos();
    // A fatal check, as the loop indexes infos by the length of names. It leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(infos.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
      EXPECT_EQ(infos[i]->getName(), names[i]);
      EXPECT_TRUE(infos[i]->isReadable() && infos[i]->isWritable()) << names[i];
    }
  }

  // Returns the parameters of the identity transform. With six parameters these are zeros
  // throughout; with twelve, entries 0 to 8 hold the 3x3 matrix and its diagonal lies at 0, 4 and
  // 8, followed by a zero translation.
  itk::Array<double> identity(unsigned int parameters)
  {
    itk::Array<double> result(parameters);
    // itk::Array does not initialise its elements when built from a length, so the zeros have to
    // be written.
    result.Fill(0.0);
    if (parameters == 12)
      result[0] = result[4] = result[8] = 1.0;
    return result;
  }
} // namespace

TEST(DefaultRegistrationAlgorithms, PropertiesAfterNew)
{
  auto rigid = RigidFloat::New();
  EXPECT_STREQ(rigid->GetNameOfClass(), "MultiModalRigidDefaultRegistrationAlgorithm");
  // The braces follow the member order of Expected: parameters, scales, maximum step, minimum
  // step, relaxation, bins, all pixels, pre-initialisation. Mixing up the neighbouring doubles
  // would still compile.
  expectSettings(*rigid, { identity(6), scales(3, 1.0, 0.001), 3.0, 0.5, 0.8, 30, true, true });

  auto affine = AffineFloat::New();
  EXPECT_STREQ(affine->GetNameOfClass(), "MultiModalAffineDefaultRegistrationAlgorithm");
  expectSettings(*affine, { identity(12), scales(9, 1.0, 0.001), 3.0, 0.5, 0.8, 30, true, true });
  // The temporary smart pointer keeps the algorithm alive until the whole call has returned. The
  // pixel type must not influence the settings.
  expectSettings(*AffineShort::New(), { identity(12), scales(9, 1.0, 0.001), 3.0, 0.5, 0.8, 30, true, true });

  auto boxedRigid = BoxedRigid::New();
  EXPECT_STREQ(boxedRigid->GetNameOfClass(), "ITKEuler3DMattesMIMultiResRegistrationAlgorithm");
  // The boxed variants carry other values than the default algorithms: steps from 4.0 down to
  // 0.01, relaxation 0.5, 20 bins, a sampled metric and no pre-initialisation. This shows that the
  // default algorithms set their own values on top of the same kind of multi-resolution algorithm.
  expectSettings(*boxedRigid, { identity(6), scales(3, 1.0, 0.001), 4.0, 0.01, 0.5, 20, false, false });
  auto boxedAffine = BoxedAffine::New();
  EXPECT_STREQ(boxedAffine->GetNameOfClass(), "ITKAffineMattesMIMultiResRegistrationAlgorithm");
  expectSettings(*boxedAffine, { identity(12), scales(9, 1.0, 0.001), 4.0, 0.01, 0.5, 20, false, false });

  // A fresh algorithm: nothing determined yet, the optimizer's iteration limit.
  EXPECT_EQ(rigid->getCurrentIteration(), 0u);
  EXPECT_EQ(rigid->getMaxIterations(), 200u);
  EXPECT_TRUE(rigid->isReusable());
  EXPECT_EQ(rigid->getMovingDimensions(), 3u);
  EXPECT_EQ(rigid->getTargetDimensions(), 3u);
  EXPECT_TRUE(rigid->isStoppable());
  EXPECT_EQ(rigid->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Idle);
}

TEST(DefaultRegistrationAlgorithms, WritesOfAWrongValueChangeNothing)
{
  // Both setProperty and doSetProperty are called on this one instance, so any setting changed by
  // a refused write would show up in the later comparison.
  auto algorithm = Probe<AffineFloat>::New();
  const auto before = read<itk::Array<double>>(*algorithm, "Scales");
  const auto parameters = read<itk::OptimizerParameters<double>>(*algorithm, "TransformParameters");

  // The public interface refuses another value type.
  EXPECT_FALSE(algorithm->setProperty("Scales", cvn::core::MetaProperty<double>::New(2.0)));
  // Behind it, a null or mistyped value (or a parameter vector of another
  // length) leaves every setting as it was.
  const itk::OptimizerParameters<double> shortParameters(3);
  // Several entries would alter a setting if the value were converted instead of refused: 0.0 or
  // int 0 would turn a true flag into false, and unsigned long 5 would replace the three levels.
  // The itk::Array of length 12 has the right length for TransformParameters and is wrong only in
  // its type.
  const std::vector<std::pair<std::string, cvn::core::MetaPropertyBase::Pointer>> writes = {
    { "Scales", nullptr },
    { "Scales", cvn::core::MetaProperty<double>::New(2.0).GetPointer() },
    { "TransformParameters", nullptr },
    { "TransformParameters", cvn::core::MetaProperty<itk::Array<double>>::New(itk::Array<double>(12)).GetPointer() },
    { "TransformParameters", cvn::core::MetaProperty<itk::OptimizerParameters<double>>::New(shortParameters).GetPointer() },
    { "MaximumStepLength", cvn::core::MetaProperty<unsigned long>::New(9).GetPointer() },
    { "UseAllPixels", cvn::core::MetaProperty<double>::New(0.0).GetPointer() },
    { "UseAllPixels", nullptr },
    { "ResolutionLevels", cvn::core::MetaProperty<unsigned long>::New(5).GetPointer() },
    { "PreinitTransform", cvn::core::MetaProperty<int>::New(0).GetPointer() },
    { "CropInputImagesByMasks", cvn::core::MetaProperty<double>::New(0.0).GetPointer() },
  };
  // At this layer a bad value is dropped silently, so the only evidence is the unchanged state
  // checked afterwards.
  for (const auto &write : writes)
    EXPECT_NO_THROW(algorithm->doSetProperty(write.first, write.second)) << write.first;
  // The scales are compared with the copy read before the writes, the remaining settings with the
  // values expected after New().
  expectSettings(*algorithm, { identity(12), before, 3.0, 0.5, 0.8, 30, true, true });
  EXPECT_EQ(read<itk::OptimizerParameters<double>>(*algorithm, "TransformParameters"), parameters);

  // Values of the published type pass unchanged; the metric keeps at least
  // five bins.
  EXPECT_TRUE(algorithm->setProperty("NumberOfHistogramBins", cvn::core::MetaProperty<unsigned long>::New(3)));
  // The value 3 is accepted, yet 5 is stored, so a successful setProperty does not promise that
  // the same number is read back.
  EXPECT_EQ(read<unsigned long>(*algorithm, "NumberOfHistogramBins"), 5u);
  EXPECT_TRUE(algorithm->setProperty("ResolutionLevels", cvn::core::MetaProperty<unsigned int>::New(5)));
  // The typed getter has to reflect what was written through the property interface.
  EXPECT_EQ(algorithm->getResolutionLevels(), 5u);
  EXPECT_TRUE(algorithm->setProperty("PreinitTransform", cvn::core::MetaProperty<bool>::New(false)));
  EXPECT_FALSE(read<bool>(*algorithm, "PreinitTransform"));
}

// Steps one instance per case through three levels and checks how scales, step lengths and
// sampling change. The sample count depends on the model and on the voxel count of the moving
// image.
TEST(DefaultRegistrationAlgorithms, LevelRule)
{
  struct Case
  {
    bool affine;
    std::array<unsigned int, 3> size;
    unsigned int samples;
  };
  // The rigid count is 0.15 of the voxels and the affine count 0.3, rounded to the nearest integer
  // with halves going up. 64 * 64 * 32 = 131072 voxels give 19660.8, thus 19661; 30 voxels give
  // 4.5, thus 5; 3 voxels give 0.45, thus 0. For affine, 500000 voxels give 150000 and 5 voxels
  // give 1.5, thus 2.
  const Case cases[] = {
    { false, { 64, 64, 32 }, 19661 }, { false, { 30, 1, 1 }, 5 },    { false, { 10, 1, 1 }, 2 },
    { false, { 3, 1, 1 }, 0 },        { true, { 100, 100, 50 }, 150000 }, { true, { 5, 1, 1 }, 2 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.affine ? "affine " : "rigid ") + std::to_string(c.size[0]));
    cvn::algorithm::MetaPropertyAlgorithmBase *properties;
    // The properties are reachable through a common base pointer, but setUpLevel is called on the
    // concrete probe types, so the choice between them is wrapped in a function.
    std::function<void(unsigned int)> setUp;
    auto moving = MakeImage<FloatImage>(c.size, [](const itk::Point<double, 3> &) { return 0.0; });
    // Both probes are created outside the branches because the raw pointer and the capturing
    // lambdas below refer to them until the end of the pass.
    auto rigid = Probe<RigidFloat>::New();
    auto affine = Probe<AffineFloat>::New();
    const unsigned int linear = c.affine ? 9 : 3;
    if (c.affine)
    {
      affine->setMovingImage(moving);
      // A minimum step other than the default 0.5 shows that the level rule scales the configured
      // value and does not restart from a constant.
      affine->setProperty("MinimumStepLength", cvn::core::MetaProperty<double>::New(0.2));
      properties = affine;
      setUp = [&](unsigned int level) { affine->setUpLevel(level); };
    }
    else
    {
      rigid->setMovingImage(moving);
      properties = rigid;
      setUp = [&](unsigned int level) { rigid->setUpLevel(level); };
    }
    const double minimum = c.affine ? 0.2 : 0.5;

    // Level 0 is the coarse start: linear scales ten times and translation scales a tenth of those
    // at level 1, with all pixels used. The configured step lengths are still untouched.
    setUp(0);
    EXPECT_EQ(read<itk::Array<double>>(*properties, "Scales"), scales(linear, 10.0, 0.0001));
    EXPECT_DOUBLE_EQ(read<double>(*properties, "MaximumStepLength"), 3.0);
    EXPECT_DOUBLE_EQ(read<double>(*properties, "MinimumStepLength"), minimum);
    EXPECT_TRUE(read<bool>(*properties, "UseAllPixels"));

    // From level 1 on the metric samples, and the minimum step is a tenth of the configured one:
    // 0.5 becomes 0.05 and 0.2 becomes 0.02.
    setUp(1);
    EXPECT_EQ(read<itk::Array<double>>(*properties, "Scales"), scales(linear, 1.0, 0.001));
    // Twice the step the (here never started) optimizer ended with.
    EXPECT_DOUBLE_EQ(read<double>(*properties, "MaximumStepLength"), 0.0);
    // A tolerance is used because the scaled step may differ from the quotient in the last bits.
    EXPECT_NEAR(read<double>(*properties, "MinimumStepLength"), minimum / 10, 1e-12);
    EXPECT_FALSE(read<bool>(*properties, "UseAllPixels"));
    EXPECT_EQ(read<unsigned long>(*properties, "NumberOfSpatialSamples"), c.samples);

    // The minimum step shrinks by ten once more, 0.5 to 0.005 in total, while the sample count
    // stays that of level 1.
    setUp(2);
    EXPECT_NEAR(read<double>(*properties, "MinimumStepLength"), minimum / 100, 1e-12);
    EXPECT_EQ(read<unsigned long>(*properties, "NumberOfSpatialSamples"), c.samples);
  }

  // Beyond the 32-bit range the count stays at the largest one.
  EXPECT_EQ(vorn::ComputeRegistrationSampleCount(100000000000ull, 0.3), static_cast<unsigned int>(INT_MAX >> 1));
}

TEST(DefaultRegistrationAlgorithms, Identity)
{
  struct Case
  {
    cvn::algorithm::RegistrationAlgorithmBase::Pointer algorithm;
    const char *name;
    const char *model;
  };
  // The base class pointer in each case owns its algorithm for the duration of the loop. Two pixel
  // types are used, float for rigid and short for affine.
  for (const Case &c : { Case{ RigidFloat::New().GetPointer(), "MultiModal.rigid.default", "rigid" },
                         Case{ AffineShort::New().GetPointer(), "MultiModal.affine.default", "affine" } })
  {
    const auto first = c.algorithm->getUID();
    const auto second = c.algorithm->getUID();
    // Each call must hand out a separate UID object, and the two must still agree in their text.
    EXPECT_NE(first.GetPointer(), second.GetPointer());
    EXPECT_EQ(first->toStr(), second->toStr());
    EXPECT_EQ(first->getNamespace(), "org.vorn");
    EXPECT_EQ(first->getName(), c.name);
    EXPECT_EQ(first->getVersion(), "1.0.0");
    EXPECT_NE(first->getBuildTag().find("; CVN 0.14.0; ITK 5."), std::string::npos);

    const std::string profile = c.algorithm->getAlgorithmProfile();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(profile.rfind("<Profile>;<Description>", 0), 0u);
    const std::string end = "</Keywords>;</Profile>";
    EXPECT_EQ(profile.substr(profile.size() - end.size()), end);
    EXPECT_EQ(profile.find('\n'), std::string::npos);
    EXPECT_NE(profile.find(std::string("<TransformModel>") + c.model + "</TransformModel>"), std::string::npos);
    // Counts the parts of the profile separated by semicolons: one more than the number of
    // semicolons, so 26 parts mean 25 separators. Adding a profile entry changes this number.
    std::size_t tokens = 1;
    for (char ch : profile)
      tokens += ch == ';';
    EXPECT_EQ(tokens, 26u);
    EXPECT_EQ(c.algorithm->getAlgorithmDescription().rfind("Algorithm is used as default solution for multimodal", 0),
              0u);
  }
}

TEST(DefaultRegistrationAlgorithms, ValidityCheck)
{
  // One image serves as moving or target image, since only its presence matters for these checks.
  auto target = MakeTarget<FloatImage>(100.0);
  struct Case
  {
    bool moving;
    bool target;
    const char *reason;
  };
  // With both images absent the moving image is reported, which fixes the order of the two checks.
  for (const Case &c : { Case{ false, false, "Cannot start algorithm; no moving image." },
                         Case{ false, true, "Cannot start algorithm; no moving image." },
                         Case{ true, false, "Cannot start algorithm; no target image." } })
  {
    auto algorithm = RigidFloat::New();
    if (c.moving)
      algorithm->setMovingImage(target);
    if (c.target)
      algorithm->setTargetImage(target);
    // The observer has to be attached before getRegistration, or the events of the failing start
    // would be missed.
    auto recorder = vorn::testing::EventRecorder::New();
    algorithm->AddObserver(cvn::events::AlgorithmEvent(), recorder);
    try
    {
      algorithm->getRegistration();
      ADD_FAILURE() << "no exception";
    }
    catch (const cvn::algorithm::AlgorithmException &e)
    {
      const std::string description = e.GetDescription();
      // The description begins with the class name and ends with the reason; the part in between
      // is left unchecked because it may differ between instances.
      EXPECT_EQ(description.rfind("Exception: MultiModalRigidDefaultRegistrationAlgorithm(", 0), 0u);
      EXPECT_EQ(description.substr(description.size() - std::string(c.reason).size()), c.reason);
      EXPECT_STREQ(e.GetFile(), "Code/Algorithms/ITK/include/cvnITKImageRegistrationAlgorithm");
      EXPECT_STREQ(e.GetLocation(), "unkown");
    }
    // Initialization is announced before the validity check and the start only after it, so a
    // refused run shows the first event and not the second.
    const auto names = recorder->Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "InitializingAlgorithmEvent"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "StartingAlgorithmEvent"), names.end());
    // A refused start must bring the algorithm back to Idle.
    EXPECT_EQ(algorithm->getCurrentState(), cvn::algorithm::RegistrationAlgorithmBase::AlgorithmState::Idle);
  }
}

namespace
{
  using Pyramid = itk::MultiResolutionPyramidImageFilter<FloatImage, FloatImage>;

  /** A pyramid policy that lost its pyramids. */
  class NoPyramidesPolicy
    : public cvn::algorithm::SealedImagePyramidesPolicy<Pyramid, Pyramid, cvn::algorithm::itk::NoComponentInitializationPolicy>
  {
  protected:
    // The base class constructor has already run at this point, so both pointers end up null
    // whatever it stored in them.
    NoPyramidesPolicy()
    {
      m_spMovingPyramide = nullptr;
      m_spTargetPyramide = nullptr;
    }
  };

  // Complete except for the pyramids: metric, optimizer, transform and interpolator are supplied
  // by fixed policies, which leaves the pyramid policy as the intended reason for a refusal.
  class NoPyramidAlgorithm
    : public cvn::algorithm::itk::ITKMultiResImageRegistrationAlgorithm<
        FloatImage, FloatImage, RigidUID, Interpolator,
        cvn::algorithm::itk::FixedImageToImageMetricPolicy<itk::MattesMutualInformationImageToImageMetric<FloatImage, FloatImage>>,
        cvn::algorithm::itk::FixedSVNLOptimizerPolicy<itk::RegularStepGradientDescentOptimizer>,
        cvn::algorithm::itk::FixedTransformPolicy<itk::Euler3DTransform<double>>, NoPyramidesPolicy>
  {
  public:
    using Self = NoPyramidAlgorithm;
    using Pointer = itk::SmartPointer<Self>;
    cvnConfiguredAlgorithmNewMacro(Self);
  };
} // namespace

TEST(DefaultRegistrationAlgorithms, ValidityCheckOfThePyramides)
{
  // Both images are set so that the check gets past them and reaches the pyramids. Although both
  // pyramids are null, the message names the moving one, so that one is tested first.
  auto algorithm = NoPyramidAlgorithm::New();
  auto image = MakeTarget<FloatImage>(100.0);
  algorithm->setMovingImage(image);
  algorithm->setTargetImage(image);
  try
  {
    algorithm->getRegistration();
    ADD_FAILURE() << "no exception";
  }
  catch (const cvn::algorithm::AlgorithmException &e)
  {
    const std::string description = e.GetDescription();
    EXPECT_NE(description.find("): Cannot start algorithm; no moving image pyramide available."), std::string::npos);
    EXPECT_STREQ(e.GetFile(), "Code/Algorithms/ITK/include/cvnITKMultiResImageRegistrationAlgorithm");
  }
  // The refusal comes before any level has been advanced.
  EXPECT_EQ(algorithm->getCurrentLevel(), 0u);
}
