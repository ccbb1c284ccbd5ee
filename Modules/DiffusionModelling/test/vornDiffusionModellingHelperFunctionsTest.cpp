/*
 * Tests the real spherical harmonic basis in its two conventions, MRtrix and FSL, against
 * references that do not share its code: worked values, closed forms, Boost's complex harmonics
 * and numerical integration over the sphere. The later tests build on Yj, using it as the
 * reference for the series and for the basis matrices. Throughout, the function of even degree l
 * and order m has the index l * (l + 1) / 2 + m, so the even degrees follow one another without
 * gaps.
 */
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornException.h"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/spherical_harmonic.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
  const double Pi = 3.14159265358979323846;

  // Number of functions of even degree up to an even order: K(6) = 28, K(12) = 91.
  unsigned int K(int order) { return (order + 1) * (order + 2) / 2; }

  /** The basis functions of degrees 0 and 2, written out (x = cos theta). */
  double ClosedForm(int m, int l, double theta, double phi, bool mrtrix)
  {
    const double x = std::cos(theta), s = std::sin(theta);
    if (l == 0)
      return 0.5 / std::sqrt(Pi);
    // Normalisation factors of degree 2, about 0.3154, 1.0925 and 0.5463. Any l other than 0 is
    // treated as degree 2, so callers may pass 0 and 2 only.
    const double c0 = std::sqrt(5 / (16 * Pi)), c1 = std::sqrt(15 / (4 * Pi)), c2 = std::sqrt(15 / (16 * Pi));
    // The conventions swap the roles of m: MRtrix has the cosine at positive m and the sine at
    // negative m, FSL the other way round. At m = 0 they agree.
    switch (m)
    {
      case 0:
        return c0 * (3 * x * x - 1);
      case 1: // MRtrix: N P~ cos(phi), no sqrt 2; FSL: -sqrt2 Im(Y21)
        return mrtrix ? c1 / std::sqrt(2.0) * s * x * std::cos(phi) : c1 * s * x * std::sin(phi);
      case -1:
        return mrtrix ? c1 / std::sqrt(2.0) * s * x * std::sin(phi) : -c1 * s * x * std::cos(phi);
      case 2:
        return mrtrix ? c2 * s * s * std::cos(2 * phi) / std::sqrt(2.0) : c2 * s * s * std::sin(2 * phi);
      case -2:
        return mrtrix ? c2 * s * s * std::sin(2 * phi) / std::sqrt(2.0) : c2 * s * s * std::cos(2 * phi);
    }
    return 0;
  }
} // namespace

TEST(ShBasis, ValuesAtThetaOnePhiHalfAndWorkedValues)
{
  // Entry m + 2 belongs to m, from -2 to 2. For m = 0: cos(1)^2 = 0.2919, so 0.3154 * (3 * 0.2919
  // - 1) = -0.0392 in both conventions.
  const double mrtrix[] = {0.2301512, 0.1683925, -0.0391781, 0.3082405, 0.1477784};
  const double fsl[] = {0.2089901, -0.4359179, -0.0391780, 0.2381430, 0.3254829};
  for (int m = -2; m <= 2; ++m)
  {
    EXPECT_NEAR(vorn::sh::Yj(m, 2, 1.0f, 0.5f, true), mrtrix[m + 2], 1e-6) << "m " << m;
    EXPECT_NEAR(vorn::sh::Yj(m, 2, 1.0f, 0.5f, false), fsl[m + 2], 1e-6) << "m " << m;
  }
  const float halfPi = static_cast<float>(Pi / 2);
  // On the equator with phi = 0 the MRtrix value is 0.5463 / sqrt(2) = 0.3863, while FSL has
  // sin(0) = 0 and reaches its full 0.5463 at phi = pi/4.
  EXPECT_NEAR(vorn::sh::Yj(2, 2, halfPi, 0.0f, true), 0.3862742, 1e-6);
  EXPECT_NEAR(vorn::sh::Yj(2, 2, halfPi, 0.0f, false), 0.0, 1e-6);
  EXPECT_NEAR(vorn::sh::Yj(2, 2, halfPi, static_cast<float>(Pi / 4), false), 0.5462742, 1e-6);
  // Degree 0 is the constant 0.5 / sqrt(pi), whatever the angles and the convention.
  EXPECT_NEAR(vorn::sh::Yj(0, 0, 0.3f, 2.0f, true), 0.2820948, 1e-7);
  EXPECT_NEAR(vorn::sh::Yj(0, 0, 2.3f, -1.0f, false), 0.2820948, 1e-7);
}

TEST(ShBasis, FslStyleIsBoostTimesSqrtTwoAndBothMatchClosedForms)
{
  std::vector<std::pair<float, float>> angles;
  // Takes in both poles and the equator, where many of the functions vanish.
  for (float theta : {0.0f, 0.3f, 1.0f, 1.5707964f, 2.2f, 3.1415927f})
    for (float phi : {-3.0f, -1.2f, 0.0f, 0.5f, 2.5f})
      angles.emplace_back(theta, phi);

  for (const auto &a : angles)
  {
    const double theta = a.first, phi = a.second;
    for (int l = 0; l <= 12; ++l)
      for (int m = -l; m <= l; ++m)
      {
        const unsigned int abs = std::abs(m);
        // Negative m takes the real part, positive m the imaginary part with the sign (-1)^m. For
        // m = 1 this is -sqrt(2) Im(Y), which is the positive sin(phi) term of ClosedForm.
        double expected = std::sqrt(2.0) * (m < 0 ? boost::math::spherical_harmonic_r(l, abs, theta, phi)
                                                  : std::pow(-1.0, m) * boost::math::spherical_harmonic_i(l, abs, theta, phi));
        // Y(l, 0) is real and has norm 1 by itself, so the factor sqrt(2) would make it too large.
        if (m == 0)
          expected = boost::math::spherical_harmonic_r(l, 0, theta, phi);
        ASSERT_NEAR(vorn::sh::Yj(m, l, a.first, a.second, false), expected, 2e-6)
          << "l " << l << " m " << m << " theta " << theta << " phi " << phi;
      }
    for (int l : {0, 2})
      for (int m = -l; m <= l; ++m)
        for (bool mrtrix : {true, false})
          ASSERT_NEAR(vorn::sh::Yj(m, l, a.first, a.second, mrtrix), ClosedForm(m, l, theta, phi, mrtrix), 1e-6)
            << "l " << l << " m " << m << " mrtrix " << mrtrix << " theta " << theta << " phi " << phi;
  }
}

TEST(ShBasis, GramMatricesByQuadrature)
{
  // Gauss-Legendre in cos(theta) with 16 nodes and 40 equal steps in phi
  // integrate every product of two functions of degree <= 12 exactly.
  using Gauss = boost::math::quadrature::gauss<double, 16>;
  std::vector<double> nodes, weights;
  // Boost lists just the non-negative half of the symmetric nodes, so each is mirrored. The test
  // for 0 would keep a middle node from being counted twice; a rule of 16 nodes has none, and 8
  // pairs give 16.
  for (unsigned int i = 0; i < Gauss::abscissa().size(); ++i)
    for (double sign : {1.0, -1.0})
      if (Gauss::abscissa()[i] != 0.0 || sign > 0)
      {
        nodes.push_back(sign * Gauss::abscissa()[i]);
        weights.push_back(Gauss::weights()[i]);
      }
  ASSERT_EQ(nodes.size(), 16u);
  // Products of two functions reach degree 24 and frequency 24 in phi. Sixteen nodes are exact up
  // to degree 31 and 40 steps up to frequency 39, so raising the order needs a new look at both
  // numbers.
  const int phiSteps = 40;
  const int order = 12;
  const unsigned int n = K(order);

  for (bool mrtrix : {false, true})
  {
    vnl_matrix<double> gram(n, n, 0.0);
    std::vector<double> row(n);
    for (unsigned int q = 0; q < nodes.size(); ++q)
      for (int p = 0; p < phiSteps; ++p)
      {
        const float theta = static_cast<float>(std::acos(nodes[q]));
        const float phi = static_cast<float>(2 * Pi * p / phiSteps);
        for (int l = 0; l <= order; l += 2)
          for (int m = -l; m <= l; ++m)
            row[l * (l + 1) / 2 + m] = vorn::sh::Yj(m, l, theta, phi, mrtrix);
        // The Gauss weights sum to 2 and the phi steps to 2 pi, so all weights together give 4 pi,
        // the area of the unit sphere.
        const double w = weights[q] * 2 * Pi / phiSteps;
        for (unsigned int i = 0; i < n; ++i)
          for (unsigned int j = 0; j < n; ++j)
            gram(i, j) += w * row[i] * row[j];
      }
    for (int l = 0; l <= order; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        const unsigned int i = l * (l + 1) / 2 + m;
        for (unsigned int j = 0; j < n; ++j)
        {
          // The MRtrix functions with m != 0 lack the factor sqrt(2), so their squared norm is 1/2
          // instead of 1; they are still orthogonal.
          const double expected = i != j ? 0.0 : (mrtrix && m != 0 ? 0.5 : 1.0);
          ASSERT_NEAR(gram(i, j), expected, 1e-5) << (mrtrix ? "MRtrix" : "FSL") << " (" << i << ", " << j << ")";
        }
      }
  }
}

TEST(ShBasis, OrderLegendreAndFactorialTables)
{
  // The result is the largest even order whose coefficients fit the count: 7 still gives 2, as
  // order 4 needs 15, and 92 gives 12, as order 14 needs 120. Counts below 1 give -1.
  const std::pair<int, int> orders[] = {{6, 2}, {7, 2}, {15, 4}, {28, 6}, {45, 8}, {66, 10}, {91, 12}, {92, 12}, {1, 0}, {0, -1}, {-5, -1}};
  for (const auto &o : orders)
    EXPECT_EQ(vorn::sh::ShOrder(o.first), o.second) << o.first;

  // Legendre polynomials at 0, entry l / 2 for even l: P2(0) = (3 * 0 - 1) / 2 = -0.5. Odd degrees
  // are odd functions and vanish there.
  const double legendre[] = {1, -0.5, 0.375, -0.3125, 0.2734375, -0.24609375, 0.2255859375};
  for (int l = 0; l <= 12; l += 2)
  {
    EXPECT_DOUBLE_EQ(vorn::sh::legendre0(l), legendre[l / 2]) << l;
    EXPECT_EQ(vorn::sh::legendre0(l + 1), 0.0) << l + 1;
  }

  EXPECT_EQ(vorn::sh::factorial(-3), 1.0);
  EXPECT_EQ(vorn::sh::factorial(1), 1.0);
  EXPECT_EQ(vorn::sh::factorial(5), 120.0);
  // Exact equality works: 20! is 2^18 times an odd number that fits into the 53 bits of a double.
  EXPECT_EQ(vorn::sh::factorial(20), 2432902008176640000.0);
}

TEST(ShBasis, SeriesValues)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-1, 1);
  vnl_vector<float> c(K(6));
  for (float &x : c)
    x = uniform(random);

  // The series equals the sum of its terms; the direction form uses Cart2Sph.
  const vnl_vector_fixed<double, 3> u(0.3, -0.5, 0.8);
  // u is not a unit vector (its length is about 0.99), so z has to be divided by r before acos.
  const double r = u.magnitude();
  const double theta = std::acos(u[2] / r), phi = std::atan2(u[1], u[0]);
  for (bool mrtrix : {true, false})
  {
    double sum = 0;
    for (int l = 0; l <= 6; l += 2)
      for (int m = -l; m <= l; ++m)
        sum += c[l * (l + 1) / 2 + m] * vorn::sh::Yj(m, l, theta, phi, mrtrix);
    EXPECT_NEAR(vorn::sh::GetValue(c, 6, theta, phi, mrtrix), sum, 1e-5);
    EXPECT_EQ(vorn::sh::GetValue(c, 6, u, mrtrix), vorn::sh::GetValue(c, 6, theta, phi, mrtrix));
  }

  // The zero vector is evaluated at theta = phi = pi/2.
  const vnl_vector_fixed<double, 3> zero(0.0, 0.0, 0.0);
  EXPECT_EQ(vorn::sh::GetValue(c, 6, zero, true), vorn::sh::GetValue(c, 6, Pi / 2, Pi / 2, true));
  // A negative order leaves no degree to sum, so the result is 0 although coefficients are there.
  EXPECT_EQ(vorn::sh::GetValue(c, -2, theta, phi, true), 0.0f);

  // Too few coefficients for the order; an odd order needs those of the even degrees below it.
  EXPECT_THROW(vorn::sh::GetValue(c, 8, theta, phi, true), vorn::Exception);
  EXPECT_EQ(vorn::sh::GetValue(c, 7, theta, phi, true), vorn::sh::GetValue(c, 6, theta, phi, true));
}

TEST(ShBasis, BasisMatricesForDirectionsAndAngles)
{
  vnl_matrix<double> dirs(3, 4);
  // The x axis, the pole, a vector that is not of unit length and the zero vector, each stored as
  // a column of dirs.
  const double columns[4][3] = {{1, 0, 0}, {0, 0, 1}, {0.2, -0.7, 0.4}, {0, 0, 0}};
  for (unsigned int i = 0; i < 4; ++i)
    for (unsigned int k = 0; k < 3; ++k)
      dirs(k, i) = columns[i][k];
  // Taken before the calls, to show that the caller's directions are not normalised in place.
  const vnl_matrix<double> copy = dirs;

  for (bool mrtrix : {true, false})
  {
    const vnl_matrix<float> basis = vorn::sh::CalcShBasisForDirections(12, dirs, mrtrix);
    EXPECT_EQ(dirs, copy);
    ASSERT_EQ(basis.rows(), 4u);
    ASSERT_EQ(basis.cols(), 91u);
    for (unsigned int i = 0; i < 4; ++i)
    {
      const double r = dirs.get_column(i).magnitude();
      // The angles are rounded to float just as for Yj, since the comparison below is exact; the
      // zero vector gets pi/2 for both angles and avoids a division by 0.
      const float theta = r == 0 ? static_cast<float>(Pi / 2) : static_cast<float>(std::acos(dirs(2, i) / r));
      const float phi = r == 0 ? static_cast<float>(Pi / 2) : static_cast<float>(std::atan2(dirs(1, i), dirs(0, i)));
      for (int l = 0; l <= 12; l += 2)
        for (int m = -l; m <= l; ++m)
          EXPECT_EQ(basis(i, l * (l + 1) / 2 + m), static_cast<float>(vorn::sh::Yj(m, l, theta, phi, mrtrix)));
      // The last function of order 12 must land in the last column: 12 * 13 / 2 + 12 = 90.
      EXPECT_EQ(basis(i, 90), static_cast<float>(vorn::sh::Yj(12, 12, theta, phi, mrtrix)));
    }
  }

  // An odd order has (L+1)(L+2)/2 columns; those of degree L stay zero.
  const vnl_matrix<float> odd = vorn::sh::CalcShBasisForDirections(3, dirs, true);
  ASSERT_EQ(odd.cols(), 10u);
  // Degrees 0 and 2 fill the columns 0 to 5, so 6 to 9 are the ones left over.
  for (unsigned int i = 0; i < 4; ++i)
    for (unsigned int j = 6; j < 10; ++j)
      EXPECT_EQ(odd(i, j), 0.0f);

  const vnl_matrix<float> zeroOrder = vorn::sh::CalcShBasisForDirections(0, dirs, false);
  ASSERT_EQ(zeroOrder.cols(), 1u);
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_NEAR(zeroOrder(i, 0), 0.2820948, 1e-7);

  // The angle form is always MRtrix-style, angles in (phi, theta) rows.
  vnl_matrix<double> angles(2, 2);
  // Each column is one direction with phi in row 0 and theta in row 1, the reverse of the argument
  // order of Yj: column 0 is phi 0.5, theta 1.0.
  angles(0, 0) = 0.5, angles(1, 0) = 1.0, angles(0, 1) = -2.0, angles(1, 1) = 2.5;
  const vnl_matrix<double> basis = vorn::sh::ComputeSphericalHarmonicsBasis(angles, 4);
  ASSERT_EQ(basis.rows(), 2u);
  ASSERT_EQ(basis.cols(), 15u);
  for (unsigned int i = 0; i < 2; ++i)
    for (int l = 0; l <= 4; l += 2)
      for (int m = -l; m <= l; ++m)
        EXPECT_EQ(basis(i, l * (l + 1) / 2 + m),
                  vorn::sh::Yj(m, l, static_cast<float>(angles(1, i)), static_cast<float>(angles(0, i)), true));
}
