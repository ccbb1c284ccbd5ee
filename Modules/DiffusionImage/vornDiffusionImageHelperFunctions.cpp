#include "vornDiffusionImageHelperFunctions.h"

#include <cmath>
#include <limits>

namespace
{
  // Below this length a vector has no usable direction; it matches the
  // toolkit's general tolerance.
  const double ZeroLength = 100 * std::numeric_limits<double>::epsilon();
} // namespace

void vorn::gradients::Cart2Sph(double x, double y, double z, double *out)
{
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r < ZeroLength)
  {
    out[0] = M_PI / 2;
    out[1] = M_PI / 2;
    out[2] = r;
    return;
  }
  out[0] = std::atan2(y, x);
  out[1] = std::acos(z / r);
  out[2] = r;
}

vnl_vector_fixed<double, 3> vorn::gradients::Sph2Cart(const double &theta, const double &phi, const double &radius)
{
  return vnl_vector_fixed<double, 3>(std::sin(theta) * radius * std::cos(phi),
                                     std::sin(theta) * radius * std::sin(phi),
                                     std::cos(theta) * radius);
}
