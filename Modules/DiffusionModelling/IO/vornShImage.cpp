/*
 * Keeps spherical-harmonic coefficients as the image's own voxels and shows an RGBA image derived
 * from them. The usual GetVtkImageData() calls return the colour image, building it when absent,
 * while the NonRgb calls reach the coefficients. ConstructRgbImage() maps the coefficient count to
 * a compile-time order and runs the matching filter.
 */
#include "vornShImage.h"

#include "itkShToRgbImageFilter.h"
#include "vornBoolProperty.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornRgbImageConstruction.h"

vorn::ShImage::ShImage()
{
  this->SetProperty("IsShImage", BoolProperty::New(true));
}

vorn::ShImage::~ShImage() = default;

int vorn::ShImage::NumCoefficients()
{
  // Both values are derived once from the pixel type: 15 components give order 4, as 5 * 6 / 2 =
  // 15.
  if (m_NumCoefficients != 0 && m_ShOrder != 0)
    return m_NumCoefficients;
  if (!this->IsInitialized())
    return 0;
  m_NumCoefficients = static_cast<int>(this->GetPixelType(0).GetNumberOfComponents());
  m_ShOrder = sh::ShOrder(m_NumCoefficients);
  return m_NumCoefficients;
}

int vorn::ShImage::ShOrder()
{
  this->NumCoefficients();
  return m_ShOrder;
}

vtkImageData *vorn::ShImage::GetVtkImageData(int t, int n)
{
  if (m_RgbImage.IsNull())
  {
    this->ShOrder();
    this->NumCoefficients();
    this->ConstructRgbImage();
  }
  return m_RgbImage->GetVtkImageData(t, n);
}

const vtkImageData *vorn::ShImage::GetVtkImageData(int t, int n) const
{
  if (m_RgbImage.IsNull())
    this->ConstructRgbImage();
  return static_cast<const Image *>(m_RgbImage.GetPointer())->GetVtkImageData(t, n);
}

const vtkImageData *vorn::ShImage::GetNonRgbVtkImageData(int t, int n) const
{
  // Qualified: the base's const form dispatches to the colour override.
  return const_cast<ShImage *>(this)->Image::GetVtkImageData(t, n);
}

vtkImageData *vorn::ShImage::GetNonRgbVtkImageData(int t, int n)
{
  // The qualified name bypasses the override above, which would return the colour voxels.
  return Image::GetVtkImageData(t, n);
}

void vorn::ShImage::ConstructRgbImage() const
{
  // The count is read afresh: the caches may describe an earlier initialisation.
  detail::RequireVoxels(this);
  // Count 45 is 9 * 10 / 2, so L = 8. A count of 10 throws here, although ShOrder() reports 3 for
  // it.
  switch (this->GetPixelType(0).GetNumberOfComponents())
  {
  case 6:
    return this->Construct<2>();
  case 15:
    return this->Construct<4>();
  case 28:
    return this->Construct<6>();
  case 45:
    return this->Construct<8>();
  case 66:
    return this->Construct<10>();
  case 91:
    return this->Construct<12>();
  default:
    vornThrow() << "SH order larger 12 not supported";
  }
}

template <int L>
void vorn::ShImage::Construct() const
{
  constexpr unsigned int N = (L + 1) * (L + 2) / 2;
  using Filter = itk::ShToRgbImageFilter<itk::Image<itk::Vector<float, N>, 3>, L>;
  auto filter = Filter::New();
  filter->SetShConvention(m_ShConvention);
  // Assigned once the build has returned, so an exception leaves the earlier colour image; the
  // member is mutable because display asks for it through const calls.
  m_RgbImage = detail::ConstructRgbImage(this, filter.GetPointer());
}

// The template's body is in this .cpp, so callers elsewhere can link just the orders instantiated
// here.
template void vorn::ShImage::Construct<2>() const;
template void vorn::ShImage::Construct<4>() const;
template void vorn::ShImage::Construct<6>() const;
template void vorn::ShImage::Construct<8>() const;
template void vorn::ShImage::Construct<10>() const;
template void vorn::ShImage::Construct<12>() const;

void vorn::ShImage::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  os << indent << "Spherical harmonics order: " << m_ShOrder << std::endl;
  os << indent << "Number of coefficients: " << m_NumCoefficients << std::endl;
  Superclass::PrintSelf(os, indent);
}
