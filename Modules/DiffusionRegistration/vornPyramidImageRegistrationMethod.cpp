/*
 * Estimates a rigid or affine transform between two 3D images with ITK's v4 registration on a
 * resolution pyramid, and resamples images with it. Update() checks the inputs, finds their pixel
 * types and passes typed images to RegisterTwoImagesV4, which prepares start values, schedule and
 * mask and lets RunV4 optimise. The outcome is kept in m_FinalParameters, which the getters and
 * the resampling read; its length has to fit the current UseAffine setting. The transform maps
 * fixed-image points to moving-image points, the direction ITK's resampler expects, so it is used
 * without inversion.
 */
#include "vornPyramidImageRegistrationMethod.h"

#include "vornAccessByItkException.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageAccessByItk.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLevelFixedSamplesMattesMetricv4.h"
#include "vornLog.h"
#include "vornPixelType.h"
#include "vornPyramidRegistrationMethodHelper.h"

#include <itkAffineTransform.h>
#include <itkCastImageFilter.h>
#include <itkCenteredVersorTransformInitializer.h>
#include <itkCorrelationImageToImageMetricv4.h>
#include <itkEuler3DTransform.h>
#include <itkGradientDescentLineSearchOptimizerv4.h>
#include <itkImageMaskSpatialObject.h>
#include <itkImageRegistrationMethodv4.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetricv4.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkNotImageFilter.h>
#include <itkRegistrationParameterScalesFromPhysicalShift.h>
#include <itkResampleImageFilter.h>
#include <itkVersorRigid3DTransform.h>
#include <itkWindowedSincInterpolateImageFunction.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace
{
  using DoubleImage = itk::Image<double, 3>;
  using OptimizerType = itk::GradientDescentLineSearchOptimizerv4Template<double>;
  using MaskImage = itk::Image<unsigned char, 3>;
  // ITK's Mattes metric, its fixed samples tabled per level (same results).
  using MattesMetric = vorn::LevelFixedSamplesMattesMetricv4<DoubleImage, DoubleImage>;

  // Affine: nine matrix entries row by row, then three translations. Rigid: three Euler angles in
  // radians, then three translations. Arrays exchanged with callers must follow this length and
  // order.
  unsigned int ParameterCount(bool affine) { return affine ? 12u : 6u; }

  // Lets the ITK transform build the matrix, so the order in which Euler angles are combined is
  // the same as during the optimisation. The last three values, the translation, have no effect on
  // the result.
  itk::Matrix<double, 3, 3> MatrixOf(bool affine, const std::vector<double> &parameters)
  {
    itk::OptimizerParameters<double> values(static_cast<unsigned int>(parameters.size()));
    for (unsigned int i = 0; i < parameters.size(); ++i)
      values[i] = parameters[i];
    if (affine)
    {
      auto transform = itk::AffineTransform<double, 3>::New();
      transform->SetParameters(values);
      return transform->GetMatrix();
    }
    auto transform = itk::Euler3DTransform<double>::New();
    transform->SetParameters(values);
    return transform->GetMatrix();
  }

  /** Runs one v4 registration of the transform type TTransform. */
  template <typename TTransform, typename TMetric>
  std::vector<double> RunV4(DoubleImage *fixed,
                            DoubleImage *moving,
                            const std::vector<double> &start,
                            const vorn::PyramidImageRegistrationMethod::Schedule &schedule,
                            itk::SpatialObject<3> *fixedMask,
                            bool logDetails)
  {
    using RegistrationType = itk::ImageRegistrationMethodv4<DoubleImage, DoubleImage, TTransform>;
    using ScalesType = itk::RegistrationParameterScalesFromPhysicalShift<TMetric>;

    auto optimizer = OptimizerType::New();
    auto metric = TMetric::New();
    auto scales = ScalesType::New();
    // The estimator must hold the same metric object that the registration gets below, because it
    // derives parameter scales and step lengths from that metric's images and transform.
    scales->SetMetric(metric);
    optimizer->SetScalesEstimator(scales);
    // The learning rate is estimated anew at each iteration rather than once, so the step adapts
    // as the gradient changes; SetMaximumStepSizeInPhysicalUnits bounds that estimate.
    optimizer->SetDoEstimateLearningRateOnce(false);
    optimizer->SetDoEstimateLearningRateAtEachIteration(true);
    // The optimiser is started again on each pyramid level, so this limit counts per level, not
    // for the whole run.
    optimizer->SetNumberOfIterations(40);
    optimizer->SetConvergenceWindowSize(schedule.convergenceWindow);
    optimizer->SetMaximumStepSizeInPhysicalUnits(schedule.maximumStep);
    optimizer->SetMinimumConvergenceValue(schedule.minimumConvergenceValue);
    optimizer->SetEpsilon(0.001);
    // The line search looks between these multiples of the estimated learning rate: a rate of 2.0
    // is searched from 0.6 to 3.4. Epsilon and the iteration limit end that search.
    optimizer->SetLowerLimit(0.3);
    optimizer->SetUpperLimit(1.7);
    optimizer->SetMaximumLineSearchIterations(20);

    typename TTransform::ParametersType startParameters(static_cast<unsigned int>(start.size()));
    for (unsigned int i = 0; i < start.size(); ++i)
      startParameters[i] = start[i];
    if (logDetails)
    {
      VORN_INFO << "  :: Starting at " << startParameters;
      optimizer->AddObserver(itk::IterationEvent(), vorn::OptimizerIterationCommandv4<OptimizerType>::New());
    }
    // Without a mask the whole fixed image counts.
    if (fixedMask != nullptr)
      metric->SetFixedImageMask(fixedMask);

    // The optimised transform starts at the starting parameters, so its final
    // position is the whole mapping between the images.
    auto transform = TTransform::New();
    transform->SetParameters(startParameters);

    auto registration = RegistrationType::New();
    registration->SetFixedImage(fixed);
    registration->SetMovingImage(moving);
    registration->SetMetric(metric);
    registration->SetOptimizer(optimizer);
    registration->SetInitialTransform(transform);
    // The number of levels comes before the shrink factors, because ITK resets its per-level
    // settings when that number changes. The schedule must hold at least one factor per level, as
    // ScheduleForExtent provides.
    registration->SetNumberOfLevels(schedule.levels);
    typename RegistrationType::ShrinkFactorsArrayType shrink(schedule.levels);
    for (unsigned int level = 0; level < schedule.levels; ++level)
      shrink[level] = schedule.shrinkFactors[level];
    registration->SetShrinkFactorsPerLevel(shrink);
    // The method raises MultiResolutionIterationEvent when it starts a level.
    const unsigned long levelTag = registration->AddObserver(
      itk::MultiResolutionIterationEvent(), vorn::PyramidOptControlCommandv4<RegistrationType>::New());

    try
    {
      registration->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      // The state of the registration is printed and the ITK message logged before the error
      // leaves as a toolkit exception, so callers need not handle ITK's exception type here. No
      // partial position is returned.
      registration->Print(std::cout, 0);
      VORN_ERROR << "[Registration Update] Caught ITK exception: ";
      VORN_ERROR << e.what();
      vornThrow() << "Registration failed with exception: " << e.what();
    }

    // The position has the length and order of the start values, since both belong to TTransform.
    const auto position = registration->GetOptimizer()->GetCurrentPosition();
    std::vector<double> result(start.size());
    for (unsigned int i = 0; i < result.size(); ++i)
      result[i] = position[i];
    if (logDetails)
      VORN_INFO << optimizer->GetValue() << " :: " << position;
    registration->RemoveObserver(levelTag);
    if (logDetails)
      VORN_INFO << optimizer->GetStopConditionDescription();
    return result;
  }
} // namespace

vorn::PyramidImageRegistrationMethod::PyramidImageRegistrationMethod() = default;

vorn::PyramidImageRegistrationMethod::~PyramidImageRegistrationMethod()
{
  m_FixedImageMask = nullptr;
  m_MovingImage = nullptr;
  m_FixedImage = nullptr;
}

// A null image is ignored and the one set before stays in place, so this setter cannot clear the
// image.
void vorn::PyramidImageRegistrationMethod::SetFixedImage(Image::Pointer image)
{
  if (image.IsNotNull())
    m_FixedImage = image;
}

// Null keeps the earlier image here too.
void vorn::PyramidImageRegistrationMethod::SetMovingImage(Image::Pointer image)
{
  if (image.IsNotNull())
    m_MovingImage = image;
}

// Chooses the pyramid from m, the shortest side of the fixed image in voxels. The thresholds leave
// the coarsest level at least 12 voxels along that side whenever there is more than one level: 96
// / 8, 48 / 4 and 24 / 2 all give 12. The step limit and the convergence threshold shrink with the
// image. For m = 60 the factors are 4, 2, 1.
vorn::PyramidImageRegistrationMethod::Schedule vorn::PyramidImageRegistrationMethod::ScheduleForExtent(
  unsigned long m)
{
  Schedule schedule;
  if (m > 95)
    schedule = { 4, 8, 8, 1e-5, 10.0, {} };
  else if (m > 47)
    schedule = { 3, 4, 12, 5e-6, 8.0, {} };
  else if (m > 23)
    schedule = { 2, 2, 16, 2.5e-6, 6.0, {} };
  else
    schedule = { 1, 1, 20, 1.25e-6, 4.0, {} };
  unsigned int factor = schedule.firstShrinkFactor;
  for (unsigned int level = 0; level < schedule.levels; ++level)
  {
    schedule.shrinkFactors.push_back(factor);
    // Integer halving would turn 1 into 0, which is no usable shrink factor; the clamp stays at
    // full resolution.
    factor = std::max(1u, factor / 2);
  }
  return schedule;
}

void vorn::PyramidImageRegistrationMethod::Update()
{
  if (m_MovingImage.IsNull())
    vornThrow() << " Moving image is null";
  if (m_FixedImage.IsNull())
    vornThrow() << " Fixed image is null";
  if (m_MovingImage->GetDimension() != 3 || m_FixedImage->GetDimension() != 3)
    vornThrow() << " Only 3D Images supported.";

  const PixelType fixedType = m_FixedImage->GetPixelType(0);
  const PixelType movingType = m_MovingImage->GetPixelType(0);
  m_FixedImage->Update();
  m_MovingImage->Update();

  // Asked again once both images are updated; a misfit is now reported as AccessByItkException,
  // the type also used below for unsupported pixel types.
  for (const Image *image : { m_FixedImage.GetPointer(), m_MovingImage.GetPointer() })
    if (image->GetDimension() != 3)
    {
      std::ostringstream message;
      message << "Dimension " << image->GetDimension() << " is not in " << "(3)";
      throw AccessByItkException(message.str());
    }

  bool matched = false;
  // Turns the run-time pixel types into template arguments. The tags carry only their type, their
  // values are not used. A pair fits when both images have one component of exactly these types;
  // matched then makes the remaining attempts return at once.
  auto tryPair = [&](auto fixedTag, auto movingTag) {
    using TFixed = decltype(fixedTag);
    using TMoving = decltype(movingTag);
    if (matched || !(fixedType == MakePixelType<itk::Image<TFixed, 3>>(1)) ||
        !(movingType == MakePixelType<itk::Image<TMoving, 3>>(1)))
      return;
    matched = true;
    auto fixedConverter = ImageToItk<itk::Image<TFixed, 3>>::New();
    fixedConverter->SetInput(static_cast<const Image *>(m_FixedImage.GetPointer()));
    fixedConverter->Update();
    auto movingConverter = ImageToItk<itk::Image<TMoving, 3>>::New();
    movingConverter->SetInput(static_cast<const Image *>(m_MovingImage.GetPointer()));
    movingConverter->Update();
    // The converters own the images whose raw pointers are passed on, so they have to live until
    // this call returns.
    RegisterTwoImagesV4<TFixed, 3, TMoving, 3>(fixedConverter->GetOutput(), movingConverter->GetOutput());
  };
  // Four fixed types times four moving types give sixteen instances of RegisterTwoImagesV4. A type
  // added here also belongs in tryFixed's calls and in the error text below.
  auto tryFixed = [&](auto fixedTag) {
    tryPair(fixedTag, short{});
    tryPair(fixedTag, static_cast<unsigned short>(0));
    tryPair(fixedTag, float{});
    tryPair(fixedTag, double{});
  };
  tryFixed(short{});
  tryFixed(static_cast<unsigned short>(0));
  tryFixed(float{});
  tryFixed(double{});

  // Reached, for example, by unsigned char images or by images with several components per voxel.
  if (!matched)
    throw AccessByItkException("Pixel type " + fixedType.GetComponentTypeAsString() + " or pixel type " +
                               movingType.GetComponentTypeAsString() +
                               " is not in (( short,3))(( unsigned short,3))((double,3))(( float,3))");
}

// Casts both images to double, so that RunV4 and the metrics need only one image type; the typed
// originals still serve the size query and the centre-of-mass initialiser. Any exception on the
// way leaves m_FinalParameters as it was.
template <typename TFixedPixel, unsigned int VFixedDimension, typename TMovingPixel, unsigned int VMovingDimension>
void vorn::PyramidImageRegistrationMethod::RegisterTwoImagesV4(itk::Image<TFixedPixel, VFixedDimension> *fixed,
                                                               itk::Image<TMovingPixel, VMovingDimension> *moving)
{
  using FixedType = itk::Image<TFixedPixel, VFixedDimension>;
  using MovingType = itk::Image<TMovingPixel, VMovingDimension>;

  const unsigned int n = ParameterCount(m_UseAffine);
  std::vector<double> start(n, 0.0);
  // Entries 0, 4 and 8 are the diagonal of the row-by-row matrix, so the affine start is the
  // identity. For the rigid transform all zeros already mean identity.
  if (m_UseAffine)
    start[0] = start[4] = start[8] = 1.0;

  auto fixedCast = itk::CastImageFilter<FixedType, DoubleImage>::New();
  auto movingCast = itk::CastImageFilter<MovingType, DoubleImage>::New();
  // Run here rather than lazily inside the registration, so a failing cast is reported as a
  // toolkit exception.
  try
  {
    fixedCast->SetInput(fixed);
    movingCast->SetInput(moving);
    fixedCast->Update();
    movingCast->Update();
  }
  catch (const itk::ExceptionObject &e)
  {
    vornThrow() << "Registration failed with exception: " << e.what();
  }

  const auto size = fixed->GetLargestPossibleRegion().GetSize();
  // The shortest side decides for all axes: a 128 x 128 x 30 image gets two levels with factors 2
  // and 1, although its other sides would allow four.
  const Schedule schedule = ScheduleForExtent(std::min({ size[0], size[1], size[2] }));
  if (m_LogDetails)
    VORN_INFO << "  : Pyramid size set to : " << schedule.levels;

  // Starts the rigid transform with the centres of mass on each other. With centres at x = 10 in
  // the fixed and x = 25 in the moving image, the x translation starts at 15.
  if (!m_UseAffine && m_CenterOfMassInitialization)
  {
    auto versor = itk::VersorRigid3DTransform<double>::New();
    VORN_INFO << "Initializer starting at : " << versor->GetParameters();
    auto initializer = itk::CenteredVersorTransformInitializer<FixedType, MovingType>::New();
    initializer->SetTransform(versor);
    initializer->SetFixedImage(fixed);
    initializer->SetMovingImage(moving);
    initializer->MomentsOn();
    initializer->InitializeTransform();
    VORN_INFO << "Initialized Rigid position :  " << versor->GetParameters();
    // Values 3 to 5 are the translation in both the versor and the Euler transform, so they can be
    // copied by index. The first three differ in meaning (versor part against angles) and stay
    // zero. The versor's centre is not needed, because without rotation it does not change the
    // mapping.
    for (unsigned int i = 3; i < 6; ++i)
      start[i] = versor->GetParameters()[i];
  }

  itk::ImageMaskSpatialObject<3, unsigned char>::Pointer maskObject;
  if (m_UseFixedImageMask)
  {
    // Stops instead of silently registering without the requested mask.
    if (m_FixedImageMask.IsNull())
      vornThrow() << "Registration with a fixed image mask: no mask image is set.";
    MaskImage::Pointer mask;
    CastToItkImage(m_FixedImageMask.GetPointer(), mask);
    // The mask marks what to leave out, while ITK's mask object counts nonzero voxels as inside.
    // The inversion turns 0 into 1 (used) and any nonzero value into 0 (ignored).
    auto invert = itk::NotImageFilter<MaskImage, MaskImage>::New();
    invert->SetInput(mask);
    invert->Update();
    maskObject = itk::ImageMaskSpatialObject<3, unsigned char>::New();
    maskObject->SetImage(invert->GetOutput());
    maskObject->Update();
  }

  std::vector<double> result;
  DoubleImage *fixedDouble = fixedCast->GetOutput();
  DoubleImage *movingDouble = movingCast->GetOutput();
  // Transform and metric are template arguments, hence the four calls. ITK's v4 metrics are all
  // minimised, so one optimiser setup serves both. When no mask was requested, maskObject is null.
  if (m_UseAffine)
  {
    using Transform = itk::AffineTransform<double, 3>;
    if (m_UseMutualInformation)
      result = RunV4<Transform, MattesMetric>(
        fixedDouble, movingDouble, start, schedule, maskObject, m_LogDetails);
    else
      result = RunV4<Transform, itk::CorrelationImageToImageMetricv4<DoubleImage, DoubleImage>>(
        fixedDouble, movingDouble, start, schedule, maskObject, m_LogDetails);
  }
  else
  {
    using Transform = itk::Euler3DTransform<double>;
    if (m_UseMutualInformation)
      result = RunV4<Transform, MattesMetric>(
        fixedDouble, movingDouble, start, schedule, maskObject, m_LogDetails);
    else
      result = RunV4<Transform, itk::CorrelationImageToImageMetricv4<DoubleImage, DoubleImage>>(
        fixedDouble, movingDouble, start, schedule, maskObject, m_LogDetails);
  }
  // Replaced only now: a failed run keeps the previous result.
  m_FinalParameters = result;
}

// Copies the estimate into params, which must have room for 12 values (affine) or 6 (rigid).
void vorn::PyramidImageRegistrationMethod::GetParameters(double *params) const
{
  if (m_FinalParameters.empty())
    vornThrow() << "No parameters were estimated yet, call Update() first.";
  // Catches a UseAffine changed since the estimate: 12 affine values would otherwise be written
  // into an array the caller sized for 6.
  if (m_FinalParameters.size() != ParameterCount(m_UseAffine))
    vornThrow() << "The parameters were estimated for a " << (m_FinalParameters.size() == 12 ? "affine" : "rigid")
                << " transform, but UseAffine now asks for " << ParameterCount(m_UseAffine)
                << " values; set UseAffine back or run Update() again.";
  std::copy(m_FinalParameters.begin(), m_FinalParameters.end(), params);
}

// Before any estimate this gives the identity instead of throwing, but a changed UseAffine still
// throws through GetParameters. For an affine estimate the full 3 x 3 matrix is returned, scaling
// and shearing included.
vorn::PyramidImageRegistrationMethod::RotationMatrixType vorn::PyramidImageRegistrationMethod::GetLastRotationMatrix()
  const
{
  RotationMatrixType result;
  if (m_FinalParameters.empty())
  {
    result.set_identity();
    return result;
  }
  std::vector<double> parameters(ParameterCount(m_UseAffine));
  GetParameters(parameters.data());
  return MatrixOf(m_UseAffine, parameters).GetVnlMatrix();
}

// Resamples input onto the fixed image's grid with the stored parameters. Points that fall outside
// the input become 0, the ITK filter's default. output must already point to an image, which
// receives the result.
template <typename TPixel, unsigned int VDimension>
void vorn::PyramidImageRegistrationMethod::ResampleVornImage(itk::Image<TPixel, VDimension> *input,
                                                             Image::Pointer &output)
{
  using ImageType = itk::Image<TPixel, VDimension>;
  auto linear = itk::LinearInterpolateImageFunction<ImageType, double>::New();
  auto nearest = itk::NearestNeighborInterpolateImageFunction<ImageType, double>::New();
  auto sinc = itk::WindowedSincInterpolateImageFunction<ImageType,
                                                        7,
                                                        itk::Function::HammingWindowFunction<7>,
                                                        itk::ZeroFluxNeumannBoundaryCondition<ImageType>,
                                                        double>::New();

  typename ImageType::Pointer reference;
  // Converted to the input's image type because the filter is set up with it; only size, spacing,
  // origin and direction are used, not the voxel values.
  CastToItkImage(m_FixedImage.GetPointer(), reference);

  std::vector<double> parameters(ParameterCount(m_UseAffine));
  // Throws when there are no parameters or when their number does not fit the mode.
  GetParameters(parameters.data());
  itk::OptimizerParameters<double> values(static_cast<unsigned int>(parameters.size()));
  for (unsigned int i = 0; i < parameters.size(); ++i)
    values[i] = parameters[i];
  // Both transforms derive from this base, so one pointer serves either mode. The assignment takes
  // its own reference before the temporary from New() goes away.
  itk::MatrixOffsetTransformBase<double, 3, 3>::Pointer transform;
  if (m_UseAffine)
    transform = itk::AffineTransform<double, 3>::New().GetPointer();
  else
    transform = itk::Euler3DTransform<double>::New().GetPointer();
  transform->SetParameters(values);

  auto resampler = itk::ResampleImageFilter<ImageType, ImageType, double, double>::New();
  // Later calls replace earlier ones: nearest neighbour wins over windowed sinc, and linear
  // remains when neither is asked for. Nearest neighbour creates no new values, which label images
  // need.
  resampler->SetInterpolator(linear);
  if (m_UseWindowedSinc)
    resampler->SetInterpolator(sinc);
  if (m_UseNearestNeighbor)
    resampler->SetInterpolator(nearest);
  resampler->SetInput(input);
  resampler->SetTransform(transform);
  resampler->SetReferenceImage(reference);
  resampler->UseReferenceImageOn();
  resampler->Update();

  GrabItkImageMemory(resampler->GetOutput(), output.GetPointer(), nullptr, true);
}

vorn::Image::Pointer vorn::PyramidImageRegistrationMethod::ResampleWithCurrentParameters(Image *image)
{
  if (m_FixedImage.IsNull())
    vornThrow() << "Resampling needs a fixed image for the output grid: none is set.";
  if (image == nullptr)
    vornThrow() << "Resampling: the image to resample is null.";
  Image::Pointer result = Image::New();
  // AccessByItk calls the lambda with the image as its concrete ITK type, from which the template
  // arguments of ResampleVornImage are deduced.
  AccessByItk(image, [&](auto *itkImage) { this->ResampleVornImage(itkImage, result); });
  return result;
}

vorn::Image::Pointer vorn::PyramidImageRegistrationMethod::GetResampledMovingImage()
{
  // Tested here so that the message names the moving image rather than a general input.
  if (m_MovingImage.IsNull())
    vornThrow() << "Resampling the moving image: no moving image is set.";
  return ResampleWithCurrentParameters(m_MovingImage);
}

// Resamples with the caller's values, which must number 12 or 6 according to UseAffine. While it
// runs, the member holds those values, so the object must not be used from another thread
// meanwhile.
vorn::Image::Pointer vorn::PyramidImageRegistrationMethod::GetResampledMovingImage(Image::Pointer image,
                                                                                   double *parameters)
{
  if (parameters == nullptr)
    vornThrow() << "Resampling with given parameters: the parameter array is null.";
  // The given values stand in for the estimate during this call only.
  std::vector<double> saved;
  saved.swap(m_FinalParameters);
  m_FinalParameters.assign(parameters, parameters + ParameterCount(m_UseAffine));
  try
  {
    Image::Pointer result = ResampleWithCurrentParameters(image);
    m_FinalParameters.swap(saved);
    return result;
  }
  catch (...)
  {
    // The estimate is put back before the exception goes on, so a failed resampling does not lose
    // it.
    m_FinalParameters.swap(saved);
    throw;
  }
}
