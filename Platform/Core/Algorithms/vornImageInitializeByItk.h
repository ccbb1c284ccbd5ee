#ifndef vornImageInitializeByItk_h
#define vornImageInitializeByItk_h

// Image::InitializeByItk: (re)initialises a toolkit image as the voxel grid of
// an ITK image. Include this header to call it; the instances listed at the
// end are compiled once, into libVornCore.

#include "vornCoreItkImageTypes.h"
#include "vornException.h"
#include "vornImage.h"
#include "vornLog.h"
#include "vornProportionalTimeGeometry.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

template <typename ItkImageType>
void vorn::Image::InitializeByItk(const ItkImageType *itkImage, int channels, int tDim, int sDim)
{
  if (itkImage == nullptr)
    return;
  constexpr unsigned int D = ItkImageType::ImageDimension;
  static_assert(D >= 2 && D <= 4, "InitializeByItk takes ITK images of 2, 3 or 4 dimensions");
  if (channels < 1)
    vornThrow() << "InitializeByItk: " << channels << " channels asked; an image has at least one.";

  // Extents; a negative override takes the ITK image's own.
  unsigned int extents[4] = {1, 1, 1, 1};
  const auto &size = itkImage->GetLargestPossibleRegion().GetSize();
  for (unsigned int i = 0; i < D; ++i)
    extents[i] = static_cast<unsigned int>(size[i]);
  if (D >= 3 && sDim >= 0)
    extents[2] = static_cast<unsigned int>(sDim);
  if (D == 4 && tDim >= 0)
    extents[3] = static_cast<unsigned int>(tDim);

  this->Initialize(MakePixelType<ItkImageType>(itkImage->GetNumberOfComponentsPerPixel()),
                   D,
                   extents,
                   static_cast<unsigned int>(channels));
  const unsigned int d = this->GetDimension();
  const unsigned int n = std::min(d, 3u);
  const unsigned int *dimensions = this->GetDimensions();

  const auto &itkSpacing = itkImage->GetSpacing();
  const auto &itkOrigin = itkImage->GetOrigin();
  const auto &direction = itkImage->GetDirection();
  Vector3D spacing;
  Point3D origin;
  spacing.Fill(1.0);
  origin.Fill(0.0);
  for (unsigned int i = 0; i < n; ++i)
  {
    spacing[i] = itkSpacing[i];
    origin[i] = itkOrigin[i];
  }

  // Repair the spacing and test the direction. Non-finite values count as
  // illegal: the comparisons are written so that NaN fails them.
  bool directionUsable = true;
  for (unsigned int j = 0; j < n; ++j)
  {
    double columnSum = 0.0;
    for (unsigned int i = 0; i < n; ++i)
      columnSum += std::abs(direction[i][j]);
    if (!(columnSum >= eps) || !std::isfinite(columnSum))
      directionUsable = false;

    if (j == 2 && spacing[2] < -eps && dimensions[2] == 1)
    {
      // A single slice stored with a negative z step: only the sign is wrong.
      VORN_WARN << "Illegal value of itk::Image::GetSpacing()[" << j << "]=" << spacing[2] << ". Using inverted value "
                << -spacing[2];
      spacing[2] = -spacing[2];
    }
    else if (!(spacing[j] >= eps) || !std::isfinite(spacing[j]))
    {
      VORN_ERROR << "Illegal value of itk::Image::GetSpacing()[" << j << "]=" << spacing[j] << ". Using 1.0 instead.";
      spacing[j] = 1.0;
    }
  }

  AffineTransform3D::MatrixType matrix;
  matrix.SetIdentity();
  if (directionUsable)
  {
    for (unsigned int i = 0; i < n; ++i)
      for (unsigned int j = 0; j < n; ++j)
        matrix[i][j] = direction[i][j] * spacing[j];
  }
  else
  {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (unsigned int i = 0; i < D; ++i)
    {
      for (unsigned int j = 0; j < D; ++j)
        text << (j > 0 ? " " : "") << direction[i][j];
      text << "\n";
    }
    VORN_ERROR << "Illegal matrix returned by itk::Image::GetDirection():" << text.str() << " Using identity instead.";
    for (unsigned int j = 0; j < n; ++j)
      matrix[j][j] = spacing[j];
  }

  SlicedGeometry3D *sliced = this->GetSlicedGeometry(0);
  PlaneGeometry *plane = sliced->GetPlaneGeometry(0);
  plane->SetOrigin(origin);
  plane->GetIndexToWorldTransform()->SetMatrix(matrix);
  // The matrix already carries the repaired spacing; rescaling the columns
  // here would normalise a direction whose columns are scaled.
  sliced->InitializeEvenlySpaced(plane, dimensions[2]);

  auto timeGeometry = ProportionalTimeGeometry::New();
  timeGeometry->Initialize(sliced, dimensions[3]);
  this->SetTimeGeometry(timeGeometry);
  this->Initialize();
}

#ifndef vornImageInitializeByItk_cpp
#define vornInitializeByItkExtern_(...)                                                                                \
  extern template void vorn::Image::InitializeByItk<__VA_ARGS__>(const __VA_ARGS__ *, int, int, int);
// clang-format off
VORN_CORE_ITK_IMAGE_TYPES(vornInitializeByItkExtern_)
vornInitializeByItkExtern_(itk::Image<float, 2>)
vornInitializeByItkExtern_(itk::Image<itk::RGBAPixel<unsigned char>, 3>)
// clang-format on
#undef vornInitializeByItkExtern_
#endif

#endif
