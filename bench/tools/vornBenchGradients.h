#ifndef vornBenchGradients_h
#define vornBenchGradients_h

#include "vornDiffusionImageHelperFunctions.h"

#include <ostream>

namespace vorn
{
  namespace bench
  {
    /** Writes directions made along the voxel axes of image as the three rows
     *  of an FSL bvecs file: x negated where the image's voxel-to-world matrix
     *  has a positive determinant, as FSL's bvecs are and every reader of them
     *  undoes (written unflipped, a reader sees the bundles mirrored in x). */
    template <typename TImage, typename TDirections>
    void WriteFslBvecs(std::ostream &bvecs, const TImage &image, const TDirections &directions)
    {
      vorn::MeasurementFrameType direction;
      for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 3; ++c)
          direction(r, c) = image.GetDirection()(r, c);
      const vorn::MeasurementFrameType flip = vorn::gradients::FslAxesFlip(direction);
      for (unsigned int c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < directions.size(); ++v)
        {
          const double component = flip(c, c) * directions[v][c];
          bvecs << (component == 0 ? 0.0 : component) << (v + 1 < directions.size() ? " " : "\n"); // no "-0"
        }
    }
  } // namespace bench
} // namespace vorn

#endif
