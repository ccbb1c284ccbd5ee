#ifndef vornImageCast_h
#define vornImageCast_h

#include "vornCoreItkImageTypes.h"
#include "vornImage.h"

#include <itkSmartPointer.h>

namespace vorn
{
  /** Fills a new ITK image of type TItkImage with a copy of the toolkit
   *  image's channel 0 on the same grid (regions, origin, spacing, direction
   *  of time step 0; see SetItkImageGeometry); itkImage points to it
   *  afterwards.
   *
   *  The component type may differ: values are converted, out-of-range values
   *  saturate at the limits of the target type and NaN becomes 0 in integer
   *  targets. The kind must fit: a scalar target takes scalar images, a
   *  vector or tensor target images of that kind with exactly its number of
   *  components, an itk::VectorImage any image (its components become the
   *  vector). The image's extents beyond the ITK dimension must be 1. An
   *  image that has never been given voxels gives zeros. Failures throw
   *  itk::ExceptionObject and leave itkImage unchanged. */
  template <typename TItkImage>
  void CastToItkImage(const Image *image, itk::SmartPointer<TItkImage> &itkImage);

  /** A new ITK image of type TItkImage on the grid CastToItkImage gives the
   *  toolkit image, with no pixels allocated: for a caller that needs only
   *  the grid. Refuses what CastToItkImage refuses, in the same words. */
  template <typename TItkImage>
  itk::SmartPointer<TItkImage> ItkImageGridOf(const Image *image);

  /** Makes `output` an image with the ITK image's grid (InitializeByItk with
   *  1, -1, -1) and a copy of its pixels in channel 0. A null `output` gets a
   *  new image; otherwise that image is re-initialised and keeps its
   *  properties. An ITK image that is null, has no pixel buffer, or buffers
   *  less than its largest region throws vorn::Exception, changing nothing. */
  template <typename TItkImage>
  void CastToVornImage(const TItkImage *itkImage, itk::SmartPointer<Image> &output);
} // namespace vorn

#ifndef ITK_MANUAL_INSTANTIATION
#include "vornImageCast.hxx"
#endif

// The casts of the toolkit's image types are compiled once, into libVornCore.
#ifndef vornImageCast_cpp
#define vornImageCastExtern_(...)                                                                                      \
  extern template void vorn::CastToItkImage<__VA_ARGS__>(const vorn::Image *, itk::SmartPointer<__VA_ARGS__> &);       \
  extern template itk::SmartPointer<__VA_ARGS__> vorn::ItkImageGridOf<__VA_ARGS__>(const vorn::Image *);             \
  extern template void vorn::CastToVornImage<__VA_ARGS__>(const __VA_ARGS__ *, itk::SmartPointer<vorn::Image> &);
VORN_CORE_ITK_IMAGE_TYPES(vornImageCastExtern_)
#undef vornImageCastExtern_
#endif

#endif
