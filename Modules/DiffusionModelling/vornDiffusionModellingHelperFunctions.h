#ifndef vornDiffusionModellingHelperFunctions_h
#define vornDiffusionModellingHelperFunctions_h

#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>
#include <vnl/vnl_vector_fixed.h>

#include <vector>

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

    /** Every basis function of order L (even degrees) at (theta, phi) into
     *  values[0 .. (L+1)(L+2)/2 - 1], in double throughout: the form for
     *  callers that work in double. Agrees with Yj to float rounding. */
    void BasisValues(int order, double theta, double phi, bool mrtrix, double *values);

    /** The basis of one order and convention, evaluated direction after
     *  direction without setting it up again: the Legendre functions by their
     *  recurrence (its factors in a table), cos and sin of a phi by the
     *  angle-sum recurrence, all in double, series summed in double. Agrees
     *  with Yj and GetValue to float rounding, but is smooth where they are
     *  not: a finite difference over 1e-5 of GetValue's float sum is mostly
     *  rounding noise near a maximum. An odd order counts as the even order below it; orders above
     *  MaxOrder are refused (vorn::Exception). Const and without state once
     *  built: any number of threads may share one. */
    class ShSeriesEvaluator
    {
    public:
      static constexpr int MaxOrder = 16;

      ShSeriesEvaluator(int order, bool mrtrix);

      /** One evaluator per even order 0 .. MaxOrder and convention, built once
       *  for the process; order is clamped into that range. */
      static const ShSeriesEvaluator &Shared(int order, bool mrtrix);

      int GetOrder() const { return m_Order; }
      unsigned int NumberOfCoefficients() const { return m_Count; }

      /** The basis functions at (theta, phi) into values. */
      void Basis(double theta, double phi, double *values) const;

      /** The series of the coefficients (NumberOfCoefficients() of them) at (theta, phi). */
      double Value(const float *coefficients, double theta, double phi) const;

      /** The series at (theta, phi), (theta + step, phi), (theta - step, phi),
       *  (theta, phi + step) and (theta, phi - step), in this order, into
       *  values[0..4]: a central-difference gradient's points at the cost of
       *  three evaluations. */
      void ValuesOnCross(const float *coefficients, double theta, double phi, double step, double *values) const;

    private:
      static constexpr int TableSize = (MaxOrder + 1) * (MaxOrder + 1);

      void Legendre(double x, double *p) const;
      void Trig(double phi, double *c, double *s) const;
      double Sum(const float *coefficients, const double *p, const double *trig) const;

      int m_Order;
      bool m_Mrtrix;
      unsigned int m_Count = 0;
      std::vector<double> m_Alpha, m_Beta;   ///< recurrence factors, entry l * (L+1) + a
      std::vector<double> m_Cos, m_Sin;      ///< per coefficient: factor of cos(a phi) and of sin(a phi)
      std::vector<int> m_Entry, m_AbsOrder;  ///< per coefficient: its Legendre entry and |m|
      /** Per coefficient: its one non-zero factor of m_Cos and m_Sin, and
       *  where its trigonometric value sits in a table of cos(a phi) for
       *  a = 0 .. MaxOrder followed by sin(a phi) for the same a. Adding the
       *  other product, a zero, can only change the sign of a zero term, and
       *  that never changes a sum that starts at +0. */
      std::vector<double> m_Factor;
      std::vector<int> m_Trig;
    };
  } // namespace sh
} // namespace vorn

#endif
