/*
 * Applies a registration to an image in two ways. map computes new voxels: it builds an output
 * grid from a geometry, sends each grid point through the inverse kernel into the input and
 * interpolates there. refineGeometry leaves the voxel values as they are and instead composes the
 * direct affine with the index-to-world transform of a clone, through refineGeometryInPlace. The
 * two therefore use opposite kernels, and a registration that has just one of them may work with
 * only one way.
 */
#include "vornImageMappingHelper.h"

#include "vornAccessByItkException.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageAccessByItk.h"
#include "vornVORNRegistrationHelper.h"

#include "cvnRegistrationKernel.h"

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <cmath>
#include <set>
#include <type_traits>

namespace
{
  /** An empty ITK image on the grid of a geometry: index 0, extents rounded
   *  from the geometry's bounds, origin, spacing and direction from its
   *  index-to-world transform. */
  template <typename TImage>
  typename TImage::Pointer MakeGrid(const vorn::BaseGeometry *geometry)
  {
    const vorn::Vector3D geometrySpacing = geometry->GetSpacing();
    const auto &matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    typename TImage::SizeType size;
    typename TImage::SpacingType spacing;
    typename TImage::PointType origin;
    typename TImage::DirectionType direction;
    const vorn::Point3D geometryOrigin = geometry->GetOrigin();
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Extents are floating point, so they are rounded before the integer cast: 5.9999 gives 6
      // voxels, where the cast alone would give 5.
      const double extent = std::round(geometry->GetExtent(i));
      // Written as a negated comparison so that a NaN extent is refused as well.
      if (!(extent >= 1.0))
        vornThrow() << "ImageMappingHelper::map: the result geometry has no voxels along axis " << i << ".";
      size[i] = static_cast<itk::SizeValueType>(extent);
      spacing[i] = geometrySpacing[i];
      origin[i] = geometryOrigin[i];
    }
    // Column j of the matrix is the direction of axis j times its spacing, while ITK wants the two
    // apart. A column (0, 0, 2) with spacing 2 becomes the direction (0, 0, 1).
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = matrix[i][j] / spacing[j];
    auto image = TImage::New();
    typename TImage::IndexType start;
    start.Fill(0);
    image->SetRegions(typename TImage::RegionType(start, size));
    image->SetOrigin(origin);
    image->SetSpacing(spacing);
    image->SetDirection(direction);
    return image;
  }
} // namespace

vorn::Image::Pointer vorn::ImageMappingHelper::map(const Image *input,
                                                    const CVNRegistrationWrapper *registration,
                                                    bool throwOnOutOfInputAreaError,
                                                    const double &paddingValue,
                                                    const BaseGeometry *resultGeometry,
                                                    bool throwOnMappingError,
                                                    const double &errorValue,
                                                    ImageMappingInterpolator::Type interpolator)
{
  if (input == nullptr || !input->IsInitialized())
    vornThrow() << "ImageMappingHelper::map: no input image.";
  if (registration == nullptr || registration->GetRegistration() == nullptr)
    vornThrow() << "ImageMappingHelper::map: no registration.";
  if (interpolator != ImageMappingInterpolator::Linear && interpolator != ImageMappingInterpolator::NearestNeighbor)
    vornThrow() << "ImageMappingHelper::map: interpolator code " << static_cast<int>(interpolator)
                << " is not supported (1 nearest neighbour, 3 linear).";
  // A geometry given by the caller wins over the one recorded in the wrapper.
  const BaseGeometry *geometry = resultGeometry != nullptr ? resultGeometry : registration->GetTargetGeometry();
  if (geometry == nullptr)
    vornThrow() << "ImageMappingHelper::map: neither a result geometry nor a recorded target geometry.";

  // The cast yields null both for an absent inverse mapping and for a kernel that is no
  // RegistrationKernel, so the two cases are handled alike below.
  const auto *kernel =
    dynamic_cast<const cvn::core::RegistrationKernel<3, 3> *>(registration->GetRegistration()->getInverseMapping());
  // The transform model is fetched only after the kernel reports that it is prepared; a refusal
  // counts as no inverse mapping.
  const itk::Transform<double, 3, 3> *transform =
    kernel != nullptr && kernel->checkAndPrepareTransform() ? kernel->getTransformModel() : nullptr;
  if (transform == nullptr && throwOnMappingError)
    vornThrow() << "ImageMappingHelper::map: the registration has no inverse mapping.";

  Image::Pointer result;
  // Instantiated for each pixel type that AccessByItk dispatches to. The result leaves through the
  // captured variable.
  auto mapTyped = [&](auto *itkInput) {
    using ImageType = std::remove_pointer_t<decltype(itkInput)>;
    using PixelType = typename ImageType::PixelType;
    auto grid = MakeGrid<ImageType>(geometry);
    if (transform == nullptr)
    {
      // Reached only with throwOnMappingError false. The cast to the pixel type drops a fraction:
      // an errorValue of 2.7 fills a short image with 2.
      grid->Allocate();
      grid->FillBuffer(static_cast<PixelType>(errorValue));
      result = GrabItkImageMemory(grid.GetPointer(), nullptr, geometry, false);
      return;
    }

    using InterpolatorType = itk::InterpolateImageFunction<ImageType, double>;
    typename InterpolatorType::Pointer function;
    if (interpolator == ImageMappingInterpolator::Linear)
      function = itk::LinearInterpolateImageFunction<ImageType, double>::New().GetPointer();
    else
      function = itk::NearestNeighborInterpolateImageFunction<ImageType, double>::New().GetPointer();

    // The resample filter would silently pad outside points, so a separate pass over the whole
    // grid looks for them first and stops at the first one found.
    if (throwOnOutOfInputAreaError)
    {
      // The interpolator takes its buffer bounds from the input image, so this must precede
      // IsInsideBuffer.
      function->SetInputImage(itkInput);
      const auto region = grid->GetLargestPossibleRegion();
      itk::ImageRegionConstIteratorWithIndex<ImageType> it(grid, region);
      for (; !it.IsAtEnd(); ++it)
      {
        typename ImageType::PointType point;
        grid->TransformIndexToPhysicalPoint(it.GetIndex(), point);
        // The bounds reach half a voxel beyond the outermost voxel centres: along an axis starting
        // at index 0, a point at index -0.4 is inside and one at -0.6 is outside.
        if (!function->IsInsideBuffer(transform->TransformPoint(point)))
          vornThrow() << "ImageMappingHelper::map: result voxel " << it.GetIndex()
                      << " maps outside the input image.";
      }
    }

    auto resample = itk::ResampleImageFilter<ImageType, ImageType, double, double>::New();
    resample->SetInput(itkInput);
    // ITK expects the transform from output points to input points, which is why the inverse
    // kernel (target to moving) is used and not the direct one.
    resample->SetTransform(transform);
    resample->SetInterpolator(function);
    resample->SetDefaultPixelValue(static_cast<PixelType>(paddingValue));
    resample->SetOutputParametersFromImage(grid);
    resample->Update();
    typename ImageType::Pointer output = resample->GetOutput();
    // Detaches the output from the filter, which is destroyed when this lambda returns.
    output->DisconnectPipeline();
    result = GrabItkImageMemory(output.GetPointer(), nullptr, geometry, false);
  };

  try
  {
    // The const_cast only serves the access call; mapTyped reads the input and writes to images of
    // its own.
    AccessByItk(const_cast<Image *>(input), mapTyped);
  }
  catch (const AccessByItkException &e)
  {
    vornThrow() << "ImageMappingHelper::map: cannot map an image of pixel type "
                << input->GetPixelType(0).GetPixelTypeAsString() << " and dimension " << input->GetDimension()
                << " (" << e.what() << ").";
  }
  return result;
}

vorn::Image::Pointer vorn::ImageMappingHelper::refineGeometry(const Image *input,
                                                               const CVNRegistrationWrapper *registration,
                                                               bool throwOnError)
{
  if (input == nullptr)
    vornThrow() << "ImageMappingHelper::refineGeometry: no input image.";
  if (registration == nullptr)
    vornThrow() << "ImageMappingHelper::refineGeometry: no registration.";
  // The false selects the direct kernel, because the image itself is moved from moving space to
  // target space.
  const auto affine = VORNRegistrationHelper::getAffineMatrix(registration, false);
  if (affine.IsNull())
  {
    if (throwOnError)
      vornThrow() << "ImageMappingHelper::refineGeometry: The registration has no affine matrix.";
    return nullptr;
  }
  // Working on a clone keeps the caller's image and its geometries unchanged.
  Image::Pointer result = input->Clone();
  refineGeometryInPlace(result, affine);
  return result;
}

void vorn::ImageMappingHelper::refineGeometryInPlace(Image *image, const AffineTransform3D *affine)
{
  if (image == nullptr || affine == nullptr)
    vornThrow() << "ImageMappingHelper::refineGeometry: no " << (image == nullptr ? "input image." : "transform.");
  // Time steps may share one geometry object: refine each object once.
  std::set<const BaseGeometry *> refinedGeometries;
  for (unsigned int t = 0; t < image->GetTimeSteps(); ++t)
  {
    BaseGeometry *geometry = image->GetGeometry(t);
    // insert reports false for a geometry already seen. Without this check, an object shared by
    // three time steps would receive the affine three times.
    if (geometry == nullptr || !refinedGeometries.insert(geometry).second)
      continue;
    const auto *indexToWorld = geometry->GetIndexToWorldTransform();
    auto refined = AffineTransform3D::New();
    // Composes A after W. Along one axis, with W(i) = 2i + 10 and A(x) = 3x + 1, the matrix
    // becomes 3 * 2 = 6 and the offset 3 * 10 + 1 = 31, so index 1 lands at 37, the same as A(12).
    refined->SetMatrix(affine->GetMatrix() * indexToWorld->GetMatrix());
    refined->SetOffset(affine->GetMatrix() * indexToWorld->GetOffset() + affine->GetOffset());
    geometry->SetIndexToWorldTransform(refined);
  }
  // Moves the image's modified time although no voxel changed, so that checks by time, such as the
  // one for an unchanged target in CVNAlgorithmHelper, notice the new geometry.
  image->Modified();
}
