#ifndef vornSetItkImageGeometry_h
#define vornSetItkImageGeometry_h

#include "vornImage.h"

namespace vorn
{
  /** Gives an ITK image the voxel grid of a toolkit image's time step 0:
   *  regions (largest, buffered and requested: index 0, the image's extents),
   *  origin, spacing and direction (each index-to-world column divided by its
   *  spacing), in this order, and the number of components of channel 0.
   *  A fourth ITK axis gets spacing 1, origin 0 and an identity row and
   *  column: time is not placed in space. */
  template <typename TItkImage>
  void SetItkImageGeometry(const Image *image, TItkImage *itkImage)
  {
    constexpr unsigned int D = TItkImage::ImageDimension;
    constexpr unsigned int n = D < 3 ? D : 3;
    const BaseGeometry *geometry = image->GetGeometry(0);
    const Vector3D geometrySpacing = geometry->GetSpacing();
    const Point3D geometryOrigin = geometry->GetOrigin();
    const auto &matrix = geometry->GetIndexToWorldTransform()->GetMatrix();

    typename TItkImage::SizeType size;
    typename TItkImage::IndexType start;
    typename TItkImage::SpacingType spacing;
    typename TItkImage::PointType origin;
    typename TItkImage::DirectionType direction;
    start.Fill(0);
    direction.SetIdentity();
    for (unsigned int i = 0; i < D; ++i)
    {
      size[i] = image->GetDimension(static_cast<int>(i));
      spacing[i] = i < n ? geometrySpacing[i] : 1.0;
      origin[i] = i < n ? geometryOrigin[i] : 0.0;
    }
    for (unsigned int i = 0; i < n; ++i)
      for (unsigned int j = 0; j < n; ++j)
        direction[i][j] = matrix[i][j] / spacing[j];

    const typename TItkImage::RegionType region(start, size);
    itkImage->SetLargestPossibleRegion(region);
    itkImage->SetBufferedRegion(region);
    itkImage->SetRequestedRegion(region);
    itkImage->SetOrigin(origin);
    itkImage->SetSpacing(spacing);
    itkImage->SetDirection(direction);
    itkImage->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(image->GetPixelType(0).GetNumberOfComponents()));
  }
} // namespace vorn

#endif
