#ifndef vornBenchGradients_h
#define vornBenchGradients_h

// The gradient scheme of the simulation benchmarks.

#include <itkVector.h>

#include <cmath>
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
  } // namespace bench
} // namespace vorn

#endif
