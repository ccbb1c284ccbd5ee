/*
 * Gives image display a colour picture in place of the 252 values per voxel. Both GetVtkImageData
 * forms build it on first use and then serve the kept one, while the NonRgb forms go around them
 * to the base class.
 */
#include "vornOdfImage.h"

#include "itkOdfToRgbImageFilter.h"
#include "vornBoolProperty.h"
#include "vornRgbImageConstruction.h"

vorn::OdfImage::OdfImage()
{
  this->SetProperty("IsOdfImage", BoolProperty::New(true));
}

vorn::OdfImage::~OdfImage() = default;

vtkImageData *vorn::OdfImage::GetVtkImageData(int t, int n)
{
  if (m_RgbImage.IsNull())
    this->ConstructRgbImage();
  return m_RgbImage->GetVtkImageData(t, n);
}

const vtkImageData *vorn::OdfImage::GetVtkImageData(int t, int n) const
{
  if (m_RgbImage.IsNull())
    this->ConstructRgbImage();
  // The cast selects the const overload, since the pointer itself leads to a non-const image.
  return static_cast<const Image *>(m_RgbImage.GetPointer())->GetVtkImageData(t, n);
}

const vtkImageData *vorn::OdfImage::GetNonRgbVtkImageData(int t, int n) const
{
  // Qualified: the base's const form dispatches to the colour override.
  return const_cast<OdfImage *>(this)->Image::GetVtkImageData(t, n);
}

vtkImageData *vorn::OdfImage::GetNonRgbVtkImageData(int t, int n)
{
  return Image::GetVtkImageData(t, n);
}

void vorn::OdfImage::ConstructRgbImage() const
{
  using Filter = itk::OdfToRgbImageFilter<itk::Image<itk::Vector<float, 252>, 3>>;
  auto filter = Filter::New();
  m_RgbImage = detail::ConstructRgbImage(this, filter.GetPointer());
}
