#include "vornDiffusionModellingHelperFunctions.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"

#include <boost/math/special_functions/factorials.hpp>
#include <boost/math/special_functions/legendre.hpp>
#include <boost/math/special_functions/spherical_harmonic.hpp>

#include <cmath>
#include <cstdlib>

namespace
{
  const double Sqrt2 = 1.4142135623730951;
  const double FourPi = 12.566370614359172;

  double MRtrixYj(int m, int l, float theta, float phi)
  {
    const unsigned int a = static_cast<unsigned int>(std::abs(m));
    // Boost's factorial is exact up to 170!, the rounded gamma function above;
    // |m| > l asks for a negative count and ends in Boost's overflow error.
    const double n = std::sqrt((2 * l + 1) / FourPi * boost::math::factorial<double>(l - a) /
                               boost::math::factorial<double>(l + a));
    const float x = -static_cast<float>(std::cos(static_cast<double>(theta)));
    const float p = static_cast<float>(boost::math::legendre_p(l, static_cast<int>(a), static_cast<double>(x)));
    if (m > 0)
      return n * p * std::cos(static_cast<double>(static_cast<float>(m) * phi));
    if (m < 0)
      return n * p * std::sin(static_cast<double>(static_cast<float>(a) * phi));
    return n * p;
  }

  double FslYj(int m, int l, float theta, float phi)
  {
    const unsigned int a = static_cast<unsigned int>(std::abs(m));
    if (m > 0)
    {
      const float value = static_cast<float>(boost::math::spherical_harmonic_i<double, double>(l, a, theta, phi));
      return (m % 2 == 0 ? 1.0 : -1.0) * Sqrt2 * value;
    }
    if (m < 0)
      return Sqrt2 * static_cast<float>(boost::math::spherical_harmonic_r<double, double>(l, a, theta, phi));
    return static_cast<float>(boost::math::spherical_harmonic_r<double, double>(l, 0, theta, phi));
  }

  unsigned int NumberOfCoefficients(unsigned int order) { return order + (order * (order + 1) + 2) / 2; }
} // namespace

double vorn::sh::factorial(int n)
{
  double result = 1.0;
  for (int k = 2; k <= n; ++k)
    result *= k;
  return result;
}

double vorn::sh::legendre0(int l)
{
  if (l % 2 != 0)
    return 0.0;
  double odd = 1.0, even = 1.0;
  for (int k = 1; k < l; k += 2)
    odd *= k;
  for (int k = 2; k <= l; k += 2)
    even *= k;
  return (l / 2 % 2 == 0 ? 1.0 : -1.0) * odd / even;
}

int vorn::sh::ShOrder(int n)
{
  if (n < 1)
    return -1;
  const long long d = 8LL * n + 1;
  const int s = static_cast<int>(std::sqrt(static_cast<double>(d)));
  return (s - 3) / 2;
}

double vorn::sh::Yj(int m, int l, float theta, float phi, bool mrtrix)
{
  return mrtrix ? MRtrixYj(m, l, theta, phi) : FslYj(m, l, theta, phi);
}

float vorn::sh::GetValue(const vnl_vector<float> &coefficients, const int &order, double theta, double phi, bool mrtrix)
{
  if (order < 0)
    return 0.0f;
  const unsigned int needed = NumberOfCoefficients(static_cast<unsigned int>(order - order % 2));
  if (coefficients.size() < needed)
    vornThrow() << "SH order " << order << " needs " << needed << " coefficients, but only " << coefficients.size()
                << " were given";
  const float t = static_cast<float>(theta), p = static_cast<float>(phi);
  float sum = 0.0f;
  for (int l = 0; l <= order; l += 2)
    for (int m = -l; m <= l; ++m)
      sum = static_cast<float>(sum + static_cast<double>(coefficients[l * (l + 1) / 2 + m]) * Yj(m, l, t, p, mrtrix));
  return sum;
}

float vorn::sh::GetValue(const vnl_vector<float> &coefficients,
                         const int &order,
                         const vnl_vector_fixed<double, 3> &direction,
                         bool mrtrix)
{
  double spherical[3];
  vorn::gradients::Cart2Sph(direction[0], direction[1], direction[2], spherical);
  return GetValue(coefficients, order, spherical[1], spherical[0], mrtrix);
}

vnl_matrix<double> vorn::sh::ComputeSphericalHarmonicsBasis(const vnl_matrix<double> &angles,
                                                            const unsigned int &order)
{
  const double columns = (order + 1.0) * (order + 2.0) / 2.0;
  vnl_matrix<double> basis(angles.cols(), static_cast<unsigned int>(columns), 0.0);
  for (unsigned int i = 0; i < angles.cols(); ++i)
  {
    const float phi = static_cast<float>(angles(0, i)), theta = static_cast<float>(angles(1, i));
    for (int l = 0; l <= static_cast<int>(order); l += 2)
      for (int m = -l; m <= l; ++m)
        basis(i, l * (l + 1) / 2 + m) = Yj(m, l, theta, phi, true);
  }
  return basis;
}

vnl_matrix<float> vorn::sh::CalcShBasisForDirections(unsigned int order, vnl_matrix<double> directions, bool mrtrix)
{
  // Zero-filled: an odd order leaves the columns of its own degree unset.
  vnl_matrix<float> basis(directions.cols(), NumberOfCoefficients(order), 0.0f);
  for (unsigned int i = 0; i < directions.cols(); ++i)
  {
    double spherical[3];
    vorn::gradients::Cart2Sph(directions(0, i), directions(1, i), directions(2, i), spherical);
    directions.set_column(i, spherical);
  }
  for (unsigned int i = 0; i < directions.cols(); ++i)
  {
    const float theta = static_cast<float>(directions(1, i)), phi = static_cast<float>(directions(0, i));
    for (int l = 0; l <= static_cast<int>(order); l += 2)
      for (int m = -l; m <= l; ++m)
        basis(i, l * (l + 1) / 2 + m) = static_cast<float>(Yj(m, l, theta, phi, mrtrix));
  }
  return basis;
}
