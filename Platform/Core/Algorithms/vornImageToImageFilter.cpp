/*
 * Keeps toolkit images as the indexed inputs of a filter. ITK stores inputs as non-const pointers,
 * hence the const_cast on the way in; GetInput() hands them back as const.
 */
#include "vornImageToImageFilter.h"

vorn::ImageToImageFilter::ImageToImageFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

vorn::ImageToImageFilter::~ImageToImageFilter() = default;

void vorn::ImageToImageFilter::SetInput(const Image *image)
{
  this->SetInput(0, image);
}

void vorn::ImageToImageFilter::SetInput(unsigned int index, const Image *image)
{
  this->SetNthInput(index, const_cast<Image *>(image));
}

const vorn::Image *vorn::ImageToImageFilter::GetInput(unsigned int index) const
{
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(index));
}
