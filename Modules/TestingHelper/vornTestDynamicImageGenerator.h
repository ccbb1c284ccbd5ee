#ifndef vornTestDynamicImageGenerator_h
#define vornTestDynamicImageGenerator_h

// Small images with fully known voxels, for checking filters and conversions
// by hand. Pixels are counted in raster order, x fastest: pixel (x, y) is
// k = x + 3y, voxel (x, y, z) is k = x + 3y + 9z. Spacing 1, origin 0 and
// identity direction throughout.

#include "vornImage.h"

#include <itkImage.h>

namespace vorn
{
  /** 3 x 3 ints: pixel k holds (k + 1) * factor. */
  itk::Image<int, 2>::Pointer GenerateTestImage(int factor = 1);
  /** 3 x 3 bytes: 1 at raster indices 1, 2 and 3, 0 elsewhere. */
  itk::Image<unsigned char, 2>::Pointer GenerateTestMask();
  /** 3 x 3 x 3 bytes: 1 at raster indices 0 to 13, 0 elsewhere. */
  Image::Pointer GenerateTestMaskVorn();
  /** 3 x 3 x 3 doubles: voxel (x, y, z) holds 10 z + (x + 3y) * timePoint. */
  Image::Pointer GenerateTestFrame(double timePoint);
  /** 3 x 3 x 3 doubles over 10 time steps: step i, spanning [5i + 1, 5i + 6),
   *  is GenerateTestFrame(5i + 1). */
  Image::Pointer GenerateDynamicTestImageVorn();
} // namespace vorn

#endif
