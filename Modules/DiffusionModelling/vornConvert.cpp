/*
 * Converts SH, tensor and ODF images to ITK images, and SH and tensor images to ODF images. The SH
 * path picks a filter template by the order found at run time, while the tensor path has a single
 * filter. Both ODF image functions wrap the filter's output without copying its voxels, so
 * ownership of that buffer passes to the result.
 */
#include "vornConvert.h"

#include "itkShToOdfImageFilter.h"
#include "itkTensorImageToOdfImageFilter.h"
#include "vornException.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornShImage.h"

#include <memory>

namespace
{
  using vorn::convert::ItkOdfImageType;

  // L must be the order of the image, as it fixes the filter's input pixel type and thus the
  // number of coefficients per voxel.
  template <int L>
  ItkOdfImageType::Pointer OdfFromCoefficients(vorn::ShImage *image, const itk::Image<unsigned char, 3> *voxelMask)
  {
    using Filter = itk::ShToOdfImageFilter<float, L>;
    // A view on the SH image's voxels (it outlives the filter), not a copy.
    auto view = vorn::ImageToItk<typename Filter::InputImageType>::New();
    view->SetInput(static_cast<const vorn::Image *>(image));
    view->Update();
    typename Filter::InputImageType::Pointer coefficients = view->GetOutput();
    auto filter = Filter::New();
    filter->SetInput(coefficients);
    // The stored coefficients mean different things in the two conventions, so the image's own
    // setting has to reach the filter before Update.
    filter->SetToolkit(image->GetShConvention());
    filter->SetVoxelMask(voxelMask);
    filter->Update();
    // The smart pointer returned keeps the output alive after the filter and the view are gone.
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

  /** The ODF image on the filter's voxels, in place: holding the ITK image
   *  until it lets go of them, so that the 252 values a voxel exist once. */
  vorn::OdfImage::Pointer ToOdfImage(ItkOdfImageType::Pointer odfs)
  {
    vorn::OdfImage::Pointer result = vorn::OdfImage::New();
    // Takes the image description from the ITK image; the voxels themselves are attached below.
    result->InitializeByItk(odfs.GetPointer(), 1, -1, -1);
    void *voxels = odfs->GetBufferPointer();
    // Takes a reference by hand for the owner to give back. It must come before the shared_ptr
    // exists, whose deleter calls UnRegister even if its construction fails. The buffer then lives
    // on after odfs goes out of scope, until the last copy of the owner is dropped. The cast from
    // void relies on LightObject lying at the start of the image object.
    odfs->Register();
    std::shared_ptr<void> owner(odfs.GetPointer(),
                                [](void *object) { static_cast<itk::LightObject *>(object)->UnRegister(); });
    result->AdoptChannelMemory(voxels, owner, 0);
    return result;
  }
} // namespace

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromShImage(itk::SmartPointer<Image> image,
                                                                            const itk::Image<unsigned char, 3> *voxelMask)
{
  // A null image gives a null pointer here too and ends in the same exception.
  auto *shImage = dynamic_cast<ShImage *>(image.GetPointer());
  if (shImage == nullptr)
    vornThrow() << "Input image is not a SH image!";
  // The filter needs its order at compile time, so each supported order has its own instance.
  // Anything else goes to the default, including 0 for an image without coefficients and odd
  // orders such as 3, which 10 coefficients give.
  switch (shImage->ShOrder())
  {
  case 2:
    return OdfFromCoefficients<2>(shImage, voxelMask);
  case 4:
    return OdfFromCoefficients<4>(shImage, voxelMask);
  case 6:
    return OdfFromCoefficients<6>(shImage, voxelMask);
  case 8:
    return OdfFromCoefficients<8>(shImage, voxelMask);
  case 10:
    return OdfFromCoefficients<10>(shImage, voxelMask);
  case 12:
    return OdfFromCoefficients<12>(shImage, voxelMask);
  default:
    vornThrow() << "SH orders higher than 12 are not supported!";
  }
}

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromOdfImage(itk::SmartPointer<Image> image)
{
  // There is no check of the image class here, unlike the SH conversion; the pixel type is left to
  // ImageToItk.
  return SharedView<ItkOdfImageType>(image);
}

vorn::convert::ItkTensorImageType::Pointer vorn::convert::GetItkTensorFromTensorImage(itk::SmartPointer<Image> image)
{
  return SharedView<ItkTensorImageType>(image);
}

vorn::convert::ItkOdfImageType::Pointer vorn::convert::GetItkOdfFromTensorImage(itk::SmartPointer<Image> image)
{
  auto filter = itk::TensorImageToOdfImageFilter<float, float>::New();
  // The tensor view goes straight into the filter, whose input reference keeps it alive through
  // Update.
  filter->SetInput(GetItkTensorFromTensorImage(image));
  filter->Update();
  return filter->GetOutput();
}

vorn::OdfImage::Pointer vorn::convert::GetOdfFromShImage(itk::SmartPointer<Image> image)
{
  // The ODF voxels are the filter's own output, so the result does not depend on the SH image
  // afterwards.
  return ToOdfImage(GetItkOdfFromShImage(image));
}

vorn::OdfImage::Pointer vorn::convert::GetOdfFromTensorImage(itk::SmartPointer<Image> image)
{
  return ToOdfImage(GetItkOdfFromTensorImage(image));
}
