#include "vornRegistrationWrapper.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornDwiRegistrationMapping.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageMappingHelper.h"
#include "vornImageCast.h"
#include "vornImageWriteAccessor.h"
#include "vornPyramidImageRegistrationMethod.h"

#include <itkB0ImageExtractionImageFilter.h>
#include <itkEuler3DTransform.h>
#include <itkImageDuplicator.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkVectorImage.h>

#include <cmath>

namespace
{
  using B0FilterType = itk::B0ImageExtractionImageFilter<short, short>;

  /** A DWI's b0 image (a copy: the filter serves both images); any other
   *  image as it is. */
  vorn::Image::Pointer B0OrImage(vorn::Image *image, B0FilterType *filter)
  {
    // For other images the caller's own object comes back, not a copy, so it must not be modified
    // through the result.
    if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image))
      return image;
    filter->SetInput(vorn::DiffusionPropertyHelper::GetItkVectorImage(image));
    filter->SetInputDirections(vorn::DiffusionPropertyHelper::GetGradientContainer(image));
    filter->SetReferenceBValue(vorn::DiffusionPropertyHelper::GetReferenceBValue(image));
    filter->Update();
    vorn::Image::Pointer b0 = vorn::Image::New();
    b0->InitializeByItk(filter->GetOutput(), 1, -1, -1);
    b0->SetVolume(filter->GetOutput()->GetBufferPointer(), 0, 0);
    return b0;
  }

  using EulerType = itk::Euler3DTransform<double>;

  // Sets only the six parameters; the centre keeps ITK's default, the world origin, which is the
  // centre the registration uses.
  EulerType::Pointer RigidOf(const double *parameters)
  {
    EulerType::ParametersType values(6);
    for (unsigned int i = 0; i < 6; ++i)
      values[i] = parameters[i];
    auto transform = EulerType::New();
    transform->SetParameters(values);
    return transform;
  }
} // namespace

// Shifts a clone if asked, registers it rigidly and copies out the six values. The parameters
// describe the clone's position, so after a centre alignment they hold only together with
// alignedOrigin.
void vorn::RegistrationWrapper::GetTransformation(Image::Pointer fixed,
                                                  Image::Pointer moving,
                                                  double rigidParameters[6],
                                                  double alignedOrigin[3],
                                                  bool alignCenters,
                                                  const Image *fixedMask)
{
  if (fixed.IsNull() || moving.IsNull())
    vornThrow() << "RegistrationWrapper::GetTransformation: the " << (fixed.IsNull() ? "fixed" : "moving")
                << " image is null.";
  if (rigidParameters == nullptr || alignedOrigin == nullptr)
    vornThrow() << "RegistrationWrapper::GetTransformation: a result array is null.";

  // Zeros mean "no aligned origin" to ApplyTransformationToImage, so they must be in place when no
  // centring follows.
  alignedOrigin[0] = alignedOrigin[1] = alignedOrigin[2] = 0.0;
  auto filter = B0FilterType::New();
  fixed = B0OrImage(fixed, filter);
  moving = B0OrImage(moving, filter);

  const Point3D fixedCenter = fixed->GetGeometry(0)->GetCenter();
  const Point3D movingCenter = moving->GetGeometry(0)->GetCenter();
  const Point3D movingOrigin = moving->GetGeometry(0)->GetOrigin();

  // moving may still be the caller's image here, so the origin is changed on a clone.
  Image::Pointer copy = moving->Clone();
  if (alignCenters)
  {
    Point3D origin;
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Keeps the origin-to-centre offset and puts the centre on the fixed one: origin -90, centre
      // 10 and fixed centre 25 give -75, a shift of 15.
      origin[i] = (movingOrigin[i] - movingCenter[i]) + fixedCenter[i];
      alignedOrigin[i] = origin[i];
    }
    copy->GetGeometry(0)->SetOrigin(origin);
  }

  auto method = PyramidImageRegistrationMethod::New();
  method->SetFixedImage(fixed);
  if (fixedMask != nullptr)
  {
    method->SetFixedImageMask(const_cast<Image *>(fixedMask));
    method->SetUseFixedImageMask(true);
  }
  else
    method->SetUseFixedImageMask(false);
  method->SetUseMutualInformation(true);
  // Must stay false until GetParameters has run: an affine result would write 12 doubles into the
  // 6 of rigidParameters.
  method->SetUseAffine(false);
  method->SetLogDetails(true);
  method->SetMovingImage(copy);
  method->Update();
  method->GetParameters(rigidParameters);
}

// Moves the grid by the inverse rigid transform. Vector images finish in the first branch with
// their voxels in place; scalar images are rebuilt from a double copy, with interpolation only
// when a reference is given.
void vorn::RegistrationWrapper::ApplyTransformationToImage(Image::Pointer image,
                                                           double *const &rigidParameters,
                                                           const double alignedOrigin[3],
                                                           const Image *referenceImage,
                                                           bool useNearestNeighbor)
{
  if (image.IsNull())
    vornThrow() << "RegistrationWrapper::ApplyTransformationToImage: the image is null.";
  if (rigidParameters == nullptr || alignedOrigin == nullptr)
    vornThrow() << "RegistrationWrapper::ApplyTransformationToImage: a parameter array is null.";

  const EulerType::Pointer rigid = RigidOf(rigidParameters);
  auto inverse = EulerType::New();
  if (!rigid->GetInverse(inverse))
    vornThrow() << "RegistrationWrapper::ApplyTransformationToImage: the rigid transform has no inverse.";

  // One non-zero component is enough; with exactly (0, 0, 0) the image's own origin is the
  // starting point.
  bool originGiven = false;
  for (unsigned int i = 0; i < 3; ++i)
    originGiven = originGiven || !(alignedOrigin[i] == 0.0);
  // Turning the direction and mapping the origin carries every voxel position p, measured from the
  // departure origin, to R^-1(p). Spacing and voxel values stay as they are.
  auto newGeometry = [&](auto *itkImage) {
    using ItkImageType = std::remove_pointer_t<decltype(itkImage)>;
    typename ItkImageType::PointType departure = itkImage->GetOrigin();
    if (originGiven)
      for (unsigned int i = 0; i < 3; ++i)
        departure[i] = alignedOrigin[i];
    const typename ItkImageType::PointType origin = inverse->TransformPoint(departure);
    const itk::Matrix<double, 3, 3> m(rigid->GetMatrix().GetInverse());
    const typename ItkImageType::DirectionType direction = m * itkImage->GetDirection();
    itkImage->SetOrigin(origin);
    itkImage->SetDirection(direction);
  };

  RequireTurnableVectors(image, "RegistrationWrapper::ApplyTransformationToImage");
  const bool isDwi = DiffusionPropertyHelper::IsDiffusionWeightedImage(image);
  // Thrown before image is touched. A DWI passes even with a reference, which the branch below
  // does not use.
  if (!isDwi && HoldsWorldVectors(image) && referenceImage != nullptr)
    vornThrow() << "RegistrationWrapper::ApplyTransformationToImage: a " << image->GetNameOfClass()
                << " is placed, not resampled onto a reference image: its vectors would be mixed as scalars.";
  if (HoldsWorldVectors(image))
  {
    // The geometry's map: x -> R^-1(x + departure - origin), placed by the
    // one piece that moves an image, which turns its world vectors (a DWI's
    // gradients, tensors, SH, peaks) with its grid.
    const Point3D origin = image->GetGeometry(0)->GetOrigin();
    Point3D departure = origin;
    if (originGiven)
      for (unsigned int i = 0; i < 3; ++i)
        departure[i] = alignedOrigin[i];
    auto affine = AffineTransform3D::New();
    const itk::Matrix<double, 3, 3> m(rigid->GetMatrix().GetInverse());
    affine->SetMatrix(m);
    const EulerType::OutputPointType moved = inverse->TransformPoint(departure);
    AffineTransform3D::OutputVectorType offset;
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Chosen so that the affine map sends the present origin exactly to moved. Without rotation,
      // with translation 5, origin -90 and departure -75, moved is -80 and the offset is -80 + 90
      // = 10; then -90 + 10 = -80.
      offset[i] = moved[i];
      for (unsigned int j = 0; j < 3; ++j)
        offset[i] -= m[i][j] * origin[j];
    }
    affine->SetOffset(offset);
    ImageMappingHelper::refineGeometryInPlace(image, affine);
    // Takes the same matrix as the grid above; a different one would leave the vectors out of line
    // with the anatomy.
    TurnWorldVectors(image, m.GetVnlMatrix());
    return;
  }

  using DoubleImage = itk::Image<double, 3>;
  DoubleImage::Pointer itkImage;
  CastToItkImage(image.GetPointer(), itkImage);
  newGeometry(itkImage.GetPointer());
  if (referenceImage != nullptr)
  {
    DoubleImage::Pointer reference;
    CastToItkImage(referenceImage, reference);
    auto resampler = itk::ResampleImageFilter<DoubleImage, DoubleImage, double, double>::New();
    resampler->SetInput(itkImage);
    // No transform is set, so ITK's default identity applies: the motion is already in itkImage's
    // geometry, and setting it here too would apply it twice. Reference points outside the moved
    // image get the default pixel value, 0.
    resampler->SetReferenceImage(reference);
    resampler->UseReferenceImageOn();
    // Nearest neighbour returns existing values only, which label images need; linear
    // interpolation would blend neighbouring labels.
    if (useNearestNeighbor)
      resampler->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<DoubleImage, double>::New());
    else
      resampler->SetInterpolator(itk::LinearInterpolateImageFunction<DoubleImage, double>::New());
    GrabItkImageMemory(resampler->GetOutput(), image.GetPointer(), nullptr, true);
    return;
  }
  // The duplicate has a pixel buffer of its own, so what is handed to image does not depend on
  // itkImage, which is released on return.
  auto duplicator = itk::ImageDuplicator<DoubleImage>::New();
  duplicator->SetInputImage(itkImage);
  duplicator->Update();
  GrabItkImageMemory(duplicator->GetOutput(), image.GetPointer(), nullptr, true);
}
