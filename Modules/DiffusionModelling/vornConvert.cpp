#include "vornConvert.h"

#include "itkShToOdfImageFilter.h"
#include "itkTensorImageToOdfImageFilter.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornShImage.h"

namespace
{
  using vorn::convert::ItkOdfImageType;

  template <int L>
  ItkOdfImageType::Pointer OdfFromCoefficients(vorn::ShImage *image)
  {
    using Filter = itk::ShToOdfImageFilter<float, L>;
    typename Filter::InputImageType::Pointer coefficients;
    vorn::CastToItkImage(image, coefficients);
    auto filter = Filter::New();
    filter->SetInput(coefficients);
    filter->SetToolkit(image->GetShConvention());
    filter->Update();
    return filter->GetOutput();
  }

  template <typename TItkImage>
  typename TItkImage::Pointer SharedView(vorn::Image *image)
  {
    auto toItk = vorn::ImageToItk<TItkImage>::New();
    toItk->SetInput(image);
    toItk->Update();
    return toItk->GetOutput();
  }

  vorn::OdfImage::Pointer ToOdfImage(const ItkOdfImageType *odfs)
  {
    vorn::OdfImage::Pointer result = vorn::OdfImage::New();
    itk::SmartPointer<vorn::Image> target = result.GetPointer();
    vorn::CastToVornImage(odfs, target);
    return result;
  }
} // namespace

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromShImage(itk::SmartPointer<Image> image)
{
  auto *shImage = dynamic_cast<ShImage *>(image.GetPointer());
  if (shImage == nullptr)
    vornThrow() << "Input image is not a SH image!";
  switch (shImage->ShOrder())
  {
  case 2:
    return OdfFromCoefficients<2>(shImage);
  case 4:
    return OdfFromCoefficients<4>(shImage);
  case 6:
    return OdfFromCoefficients<6>(shImage);
  case 8:
    return OdfFromCoefficients<8>(shImage);
  case 10:
    return OdfFromCoefficients<10>(shImage);
  case 12:
    return OdfFromCoefficients<12>(shImage);
  default:
    vornThrow() << "SH orders higher than 12 are not supported!";
  }
}

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromOdfImage(itk::SmartPointer<Image> image)
{
  return SharedView<ItkOdfImageType>(image);
}

vorn::convert::ItkTensorImageType::Pointer vorn::convert::GetItkTensorFromTensorImage(itk::SmartPointer<Image> image)
{
  return SharedView<ItkTensorImageType>(image);
}

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromTensorImage(itk::SmartPointer<Image> image)
{
  auto filter = itk::TensorImageToOdfImageFilter<float, float>::New();
  filter->SetInput(GetItkTensorFromTensorImage(image));
  filter->Update();
  return filter->GetOutput();
}

vorn::OdfImage::Pointer vorn::convert::GetOdfFromShImage(itk::SmartPointer<Image> image)
{
  return ToOdfImage(GetItkOdfFromShImage(image));
}

vorn::OdfImage::Pointer vorn::convert::GetOdfFromTensorImage(itk::SmartPointer<Image> image)
{
  return ToOdfImage(GetItkOdfFromTensorImage(image));
}
