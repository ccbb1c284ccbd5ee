#ifndef vornDiffusionModellingHelperFunctions_h
#define vornDiffusionModellingHelperFunctions_h

#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

namespace vorn
{
  /** The real, even-order spherical-harmonic basis in which SH coefficient
   *  images are stored. A basis of order L holds the degrees l = 0, 2, ..., L;
   *  coefficient (l, m) sits at index l(l+1)/2 + m, so there are
   *  (L+1)(L+2)/2 of them. theta is the polar angle from +z, phi the azimuth.
   *  Every evaluation takes a flag: true for the MRtrix-style basis (its
   *  m != 0 functions have norm 1/sqrt(2)), false for the orthonormal
   *  FSL-style basis. */
  namespace sh
  {
    /** n! in double; 1 for n < 2. */
    double factorial(int n);

    /** The Legendre polynomial P_l(0); 0 for odd l. */
    double legendre0(int l);

    /** The largest order L with (L+1)(L+2)/2 <= n for n >= 1 (6 -> 2, 7 -> 2,
     *  91 -> 12, 1 -> 0); -1 for n < 1. */
    int ShOrder(int n);

    /** The basis function of degree l and order m (|m| <= l) at (theta, phi). */
    double Yj(int m, int l, float theta, float phi, bool mrtrix);

    /** The SH series of order L at (theta, phi), summed in float in index
     *  order; 0 for a negative L. Throws vorn::Exception when the vector holds
     *  fewer coefficients than the even degrees up to L need. */
    float GetValue(const vnl_vector<float> &coefficients, const int &order, double theta, double phi, bool mrtrix);

    /** The SH series of order L in the direction (x, y, z); the zero vector
     *  is evaluated at theta = phi = pi/2. */
    float GetValue(const vnl_vector<float> &coefficients,
                   const int &order,
                   const vnl_vector_fixed<double, 3> &direction,
                   bool mrtrix);

    /** The MRtrix-style basis at the angles of each column of angles (row 0
     *  phi, row 1 theta): one row per column, (L+1)(L+2)/2 columns. */
    vnl_matrix<double> ComputeSphericalHarmonicsBasis(const vnl_matrix<double> &angles, const unsigned int &order);

    /** The basis on each direction (column) of a 3 x N matrix: N rows,
     *  (L+1)(L+2)/2 columns in float. For an odd L the columns of degree L stay
     *  zero. */
    vnl_matrix<float> CalcShBasisForDirections(unsigned int order, vnl_matrix<double> directions, bool mrtrix);
  } // namespace sh
} // namespace vorn

#endif
