#ifndef vornDiffusionImageHelperFunctions_h
#define vornDiffusionImageHelperFunctions_h

#include <vnl/vnl_vector_fixed.h>

namespace vorn
{
  namespace gradients
  {
    /** Spherical coordinates of (x, y, z): out = (azimuth atan2(y, x), polar
     *  angle acos(z / r) from +z, radius r). A vector too short to have a
     *  direction gives (pi/2, pi/2, r). */
    void Cart2Sph(double x, double y, double z, double *out);

    /** The Cartesian vector of the given polar angle, azimuth and radius. Note
     *  the order: polar angle first, the reverse of what Cart2Sph writes. */
    vnl_vector_fixed<double, 3> Sph2Cart(const double &theta, const double &phi, const double &radius);
  } // namespace gradients
} // namespace vorn

#endif
