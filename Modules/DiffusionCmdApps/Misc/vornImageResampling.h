#ifndef vornImageResampling_h
#define vornImageResampling_h

// The work of VornImageResampler, kept apart from its main so that tests can
// run it on images built in memory.

#include "vornImage.h"

#include <array>
#include <string>

namespace vorn
{
  enum class ResamplingInterpolation
  {
    Linear,
    WindowedSinc,
    NearestNeighbour
  };

  /** "x,y,z" in mm: at least three comma-separated decimal numbers (more are
   *  ignored), each read whole, finite and above 0. Throws
   *  std::invalid_argument with a one-line reason otherwise. */
  std::array<double, 3> ParseResamplingSpacing(const std::string &text);

  /** A DWI (short vector pixels with its diffusion properties) resampled
   *  linearly, channel by channel, to the given spacing; the size per axis is
   *  truncated. The result carries the input's gradient directions and
   *  reference b-value and is completed by InitializeImage. Throws
   *  std::invalid_argument when an axis would get no voxel. */
  Image::Pointer ResampleDwiBySpacing(const Image *dwi, const std::array<double, 3> &spacing);

  /** A scalar image on a grid of the given spacing with the input's origin and
   *  direction; the size per axis is rounded. Linear and windowed sinc (radius
   *  4) give double voxels; nearest neighbour keeps the input's pixel type.
   *  Throws std::invalid_argument when an axis would get no voxel. */
  Image::Pointer ResampleImageBySpacing(Image *image,
                                        const std::array<double, 3> &spacing,
                                        ResamplingInterpolation interpolation);

  /** A scalar image on the reference's grid (origin, spacing, direction,
   *  size). Linear and windowed sinc (radius 3) give double voxels; nearest
   *  neighbour keeps the input's pixel type. */
  Image::Pointer ResampleImageToReference(Image *image, const Image *reference, ResamplingInterpolation interpolation);
} // namespace vorn

#endif
