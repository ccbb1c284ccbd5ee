#ifndef vornImageMappingHelper_h
#define vornImageMappingHelper_h

#include "vornCVNRegistrationWrapper.h"
#include "vornImage.h"
#include "vornImageMappingInterpolator.h"
#include "vornNumericTypes.h"

namespace vorn
{
  /** Applies a wrapped registration to toolkit images. */
  class ImageMappingHelper
  {
  public:
    /** Resamples a 3-D scalar image (int, unsigned int, short, unsigned short,
     *  char, unsigned char, double or float) through the registration onto a
     *  grid: the result lies exactly on `resultGeometry` (origin, spacing,
     *  direction, extents), or, when it is null, on the target grid recorded
     *  in the wrapper. Each result voxel takes the input's value at the point
     *  the inverse kernel (target to moving) maps it to, interpolated as
     *  `interpolator` says. The result has the input's pixel type and no
     *  properties.
     *
     *  - throwOnOutOfInputAreaError: true throws vorn::Exception when any
     *    result voxel maps outside the input image; false gives such voxels
     *    `paddingValue`.
     *  - throwOnMappingError: true throws vorn::Exception when the
     *    registration has no inverse kernel; false then gives a result filled
     *    with `errorValue`.
     *
     *  Other images (another dimension, vector pixels), a null image or
     *  wrapper, no grid, or an interpolator code of another value throw
     *  vorn::Exception naming the reason. */
    static Image::Pointer map(const Image *input,
                              const CVNRegistrationWrapper *registration,
                              bool throwOnOutOfInputAreaError,
                              const double &paddingValue,
                              const BaseGeometry *resultGeometry,
                              bool throwOnMappingError,
                              const double &errorValue,
                              ImageMappingInterpolator::Type interpolator);

    /** A new image with the input's voxels (any pixel type, all channels and
     *  time steps) and properties (cloned), every time step's index-to-world
     *  transform W replaced by A o W, A being the registration's direct affine
     *  (moving to target). Without an affine form it throws vorn::Exception
     *  (throwOnError) or returns null. A null image or wrapper always throws. */
    static Image::Pointer refineGeometry(const Image *input,
                                         const CVNRegistrationWrapper *registration,
                                         bool throwOnError);

    /** The same in place, with a given direct affine (world to world); the
     *  voxels are not touched. */
    static void refineGeometryInPlace(Image *image, const AffineTransform3D *affine);
  };
} // namespace vorn

#endif
