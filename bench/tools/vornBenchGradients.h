#ifndef vornBenchGradients_h
#define vornBenchGradients_h

// The gradient schemes of the benchmarks' phantoms, and their FSL side file.

#include "vornDiffusionImageHelperFunctions.h"

#include <itkVector.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace vorn
{
  namespace bench
  {
    /** `baselines` zero vectors, then `directions` unit vectors spread over the
     *  half sphere z > 0 on a golden-angle spiral. */
    inline std::vector<itk::Vector<double, 3>> SpiralGradients(unsigned int baselines, unsigned int directions)
    {
      std::vector<itk::Vector<double, 3>> gradients(baselines, itk::Vector<double, 3>(0.0));
      const double golden = M_PI * (3 - std::sqrt(5.0));
      for (unsigned int i = 0; i < directions; ++i)
      {
        const double z = 1 - (i + 0.5) / directions;
        const double r = std::sqrt(1 - z * z);
        itk::Vector<double, 3> g;
        g[0] = r * std::cos(golden * i);
        g[1] = r * std::sin(golden * i);
        g[2] = z;
        gradients.push_back(g);
      }
      return gradients;
    }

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
