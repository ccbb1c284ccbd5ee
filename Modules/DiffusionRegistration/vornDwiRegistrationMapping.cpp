#include "vornDwiRegistrationMapping.h"

#include "vornDiffusionImageCorrectionFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiVolumeExtraction.h"
#include "vornException.h"
#include "vornGrabItkImageMemory.h"
#include "vornImageCast.h"
#include "vornImageMappingHelper.h"
#include "vornVORNRegistrationHelper.h"

#include <itkComposeImageFilter.h>

namespace
{
  vorn::VORNRegistrationHelper::AffineTransformType::Pointer RequireAffine(const vorn::CVNRegistrationWrapper *registration,
                                                                          const std::string &operation)
  {
    auto affine = vorn::VORNRegistrationHelper::getAffineMatrix(registration, false);
    if (affine.IsNull())
      vornThrow() << operation << ": The registration has no affine matrix.";
    return affine;
  }
} // namespace

vorn::Image::Pointer vorn::MapDwiVolumes(Image *dwi,
                                         const CVNRegistrationWrapper *registration,
                                         const BaseGeometry *grid,
                                         const std::string &operation)
{
  using VolumeType = itk::Image<short, 3>;
  using DwiType = itk::VectorImage<short, 3>;
  const auto affine = RequireAffine(registration, operation);
  auto compose = itk::ComposeImageFilter<VolumeType, DwiType>::New();
  DwiType::Pointer volumes = DiffusionPropertyHelper::GetItkVectorImage(dwi);
  for (unsigned int i = 0; i < volumes->GetVectorLength(); ++i)
  {
    Image::Pointer mapped = ImageMappingHelper::map(
      ExtractDwiVolume(volumes, i).image, registration, false, 0.0, grid, false, 0.0, ImageMappingInterpolator::Linear);
    VolumeType::Pointer volume;
    CastToItkImage(mapped.GetPointer(), volume);
    compose->SetInput(i, volume);
  }
  Image::Pointer result = GrabItkImageMemory(compose->GetOutput(), nullptr, nullptr, true);
  DiffusionPropertyHelper::CopyProperties(dwi, result, true);
  auto correction = DiffusionImageCorrectionFilter::New();
  correction->SetImage(result);
  correction->CorrectDirections(affine->GetMatrix().GetVnlMatrix());
  return result;
}

void vorn::TurnDwiGradients(Image *dwi, const CVNRegistrationWrapper *registration, const std::string &operation)
{
  const auto affine = RequireAffine(registration, operation);
  auto correction = DiffusionImageCorrectionFilter::New();
  correction->SetImage(dwi);
  correction->CorrectDirections(affine->GetMatrix().GetVnlMatrix());
}

vorn::Image::Pointer vorn::RefineDwiGeometry(Image *dwi,
                                             const CVNRegistrationWrapper *registration,
                                             const std::string &operation)
{
  RequireAffine(registration, operation);
  Image::Pointer result = ImageMappingHelper::refineGeometry(dwi, registration, true);
  DiffusionPropertyHelper::CopyProperties(dwi, result, true);
  TurnDwiGradients(result, registration, operation);
  return result;
}
