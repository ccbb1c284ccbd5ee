/*
 * Keeps a colour image beside the tensors: both GetVtkImageData overloads build it when m_RgbImage
 * is null and then answer from it, while GetNonRgbVtkImageData goes straight to the base class.
 */
#include "vornTensorImage.h"

#include "itkTensorToRgbImageFilter.h"
#include "vornRgbImageConstruction.h"

vorn::TensorImage::TensorImage() = default;

vorn::TensorImage::~TensorImage() = default;

vtkImageData *vorn::TensorImage::GetVtkImageData(int t, int n)
{
  if (m_RgbImage.IsNull())
    this->ConstructRgbImage();
  return m_RgbImage->GetVtkImageData(t, n);
}

const vtkImageData *vorn::TensorImage::GetVtkImageData(int t, int n) const
{
  if (m_RgbImage.IsNull())
    this->ConstructRgbImage();
  return static_cast<const Image *>(m_RgbImage.GetPointer())->GetVtkImageData(t, n);
}

vtkImageData *vorn::TensorImage::GetNonRgbVtkImageData(int t, int n)
{
  return Image::GetVtkImageData(t, n);
}

void vorn::TensorImage::ConstructRgbImage() const
{
  using Filter = itk::TensorToRgbImageFilter<itk::Image<itk::DiffusionTensor3D<float>, 3>>;
  auto filter = Filter::New();
  // Assigned only after the construction has returned, so an exception leaves the former image in
  // place.
  m_RgbImage = detail::ConstructRgbImage(this, filter.GetPointer());
}
