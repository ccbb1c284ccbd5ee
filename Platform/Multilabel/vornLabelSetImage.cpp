#include "vornLabelSetImage.h"

#include "vornImageCast.h"

#include <itkImage.h>

vorn::LabelSetImage::LabelSetImage() = default;

vorn::LabelSetImage::~LabelSetImage() = default;

void vorn::LabelSetImage::InitializeByLabeledImage(Image::Pointer image)
{
  using LabelImageType = itk::Image<unsigned short, 3>;
  if (image.IsNull() || !image->IsInitialized())
    itkExceptionMacro(<< "InitializeByLabeledImage: no labeled image given.");
  if (image->GetDimension() != 3 || image->GetPixelType().GetNumberOfComponents() != 1)
    itkExceptionMacro(<< "InitializeByLabeledImage: the labeled image must be a 3-D scalar image.");
  LabelImageType::Pointer labels;
  CastToItkImage(image.GetPointer(), labels);
  Image::Pointer self = this;
  CastToVornImage(labels.GetPointer(), self);
}
