#include "vornDiffusionModellingHelperFunctions.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

// The one evaluation of the basis. Both conventions are built from the same
// three pieces: the associated Legendre functions P_l^a (with the
// Condon-Shortley phase) by the recurrence in l, the normalisation
// N(l, a) = sqrt((2l+1)/4pi (l-a)!/(l+a)!) and cos/sin(a phi). The float
// rounding points of Yj (and so of GetValue and the basis matrices) are those
// the stored coefficients were fitted with; the double forms (BasisValues,
// the series of many directions) leave them out.
namespace shbasis
{
namespace
{
  const double Sqrt2 = 1.4142135623730951;
  const double FourPi = 12.566370614359172;

  unsigned int CoefficientCount(unsigned int order) { return order + (order * (order + 1) + 2) / 2; }

  /** N(l, a) for l, a <= TableOrder, built once. */
  constexpr int TableOrder = 32;
  const std::array<std::array<double, TableOrder + 1>, TableOrder + 1> &Normalisation()
  {
    static const auto table = [] {
      std::array<std::array<double, TableOrder + 1>, TableOrder + 1> n{};
      for (int l = 0; l <= TableOrder; ++l)
        for (int a = 0; a <= l; ++a)
        {
          double ratio = 1.0; // (l - a)! / (l + a)!
          for (int k = l - a + 1; k <= l + a; ++k)
            ratio /= k;
          n[l][a] = std::sqrt((2 * l + 1) / FourPi * ratio);
        }
      return n;
    }();
    return table;
  }

  double NormalisationOf(int l, int a)
  {
    if (l <= TableOrder)
      return Normalisation()[l][a];
    double ratio = 1.0;
    for (int k = l - a + 1; k <= l + a; ++k)
      ratio /= k;
    return std::sqrt((2 * l + 1) / FourPi * ratio);
  }

  /** P_l^a(x) with the Condon-Shortley phase for a fixed a and l = a .. order
   *  into p[l] (p sized order + 1). */
  void LegendreColumn(int a, int order, double x, double *p)
  {
    const double s = std::sqrt(std::max(0.0, 1.0 - x * x));
    double pmm = 1.0;
    for (int k = 1; k <= a; ++k)
      pmm *= -(2 * k - 1) * s;
    p[a] = pmm;
    if (a + 1 <= order)
      p[a + 1] = x * (2 * a + 1) * pmm;
    for (int l = a + 2; l <= order; ++l)
      p[l] = ((2 * l - 1) * x * p[l - 1] - (l + a - 1) * p[l - 2]) / (l - a);
  }

  /** Every P_l^a(x), l <= order, a <= l: entry l * (order + 1) + a. */
  void LegendreTable(int order, double x, double *p)
  {
    std::vector<double> column(order + 1);
    for (int a = 0; a <= order; ++a)
    {
      LegendreColumn(a, order, x, column.data());
      for (int l = a; l <= order; ++l)
        p[l * (order + 1) + a] = column[l];
    }
  }

  /** The basis of order L at one direction, with Yj's float rounding points:
   *  MRtrix-style N * float(P(-float(cos theta))) * trig(float(a) * phi);
   *  FSL-style float(N * P(cos theta) * trig(a phi) * s) times sqrt(2), with
   *  (-1)^m for m > 0 (the value Boost's spherical harmonics give). */
  void RoundedRow(int order, float theta, float phi, bool mrtrix, double *values)
  {
    const int stride = order + 1;
    std::vector<double> p(static_cast<std::size_t>(stride) * stride);
    const double x = mrtrix ? static_cast<double>(-static_cast<float>(std::cos(static_cast<double>(theta))))
                            : std::cos(static_cast<double>(theta));
    LegendreTable(order, x, p.data());
    // Boost reduces theta into [0, 2 pi): beyond pi the odd orders change sign.
    double reduced = std::fmod(static_cast<double>(theta), 2 * M_PI);
    if (reduced < 0)
      reduced += 2 * M_PI;
    const bool flipOdd = !mrtrix && reduced > M_PI;
    for (int l = 0; l <= order; l += 2)
      for (int m = -l; m <= l; ++m)
      {
        const int a = std::abs(m);
        const double n = NormalisationOf(l, a);
        const double pl = p[l * stride + a];
        double y;
        if (mrtrix)
        {
          const double angle = static_cast<double>(static_cast<float>(a) * phi);
          const double pf = static_cast<float>(pl);
          y = m > 0 ? n * pf * std::cos(angle) : m < 0 ? n * pf * std::sin(angle) : n * pf;
        }
        else
        {
          const double angle = a * static_cast<double>(phi);
          const double sign = flipOdd && (a % 2 == 1) ? -1.0 : 1.0;
          if (m == 0)
            y = static_cast<float>(n * pl * sign);
          else if (m < 0)
            y = Sqrt2 * static_cast<float>(n * pl * std::cos(angle) * sign);
          else
            y = (m % 2 == 0 ? 1.0 : -1.0) * Sqrt2 * static_cast<float>(n * pl * std::sin(angle) * sign);
        }
        values[l * (l + 1) / 2 + m] = y;
      }
  }
} // namespace
} // namespace shbasis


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
  const int a = std::abs(m);
  if (a > l)
  {
    // The MRtrix-style normalisation would need (l - |m|)! of a negative count.
    if (mrtrix)
      throw std::overflow_error("vorn::sh::Yj: the order |m| exceeds the degree l");
    return 0.0;
  }
  std::vector<double> row(shbasis::CoefficientCount(static_cast<unsigned int>(l + l % 2)));
  if (l % 2 == 0)
  {
    shbasis::RoundedRow(l, theta, phi, mrtrix, row.data());
    return row[l * (l + 1) / 2 + m];
  }
  // Odd degrees are outside the stored basis; evaluated for completeness.
  std::vector<double> p(l + 1);
  const double x = mrtrix ? static_cast<double>(-static_cast<float>(std::cos(static_cast<double>(theta))))
                          : std::cos(static_cast<double>(theta));
  shbasis::LegendreColumn(a, l, x, p.data());
  const double n = shbasis::NormalisationOf(l, a);
  if (mrtrix)
  {
    const double angle = static_cast<double>(static_cast<float>(a) * phi);
    const double pf = static_cast<float>(p[l]);
    return m > 0 ? n * pf * std::cos(angle) : m < 0 ? n * pf * std::sin(angle) : n * pf;
  }
  double reduced = std::fmod(static_cast<double>(theta), 2 * M_PI);
  if (reduced < 0)
    reduced += 2 * M_PI;
  const double sign = reduced > M_PI && a % 2 == 1 ? -1.0 : 1.0;
  const double angle = a * static_cast<double>(phi);
  if (m == 0)
    return static_cast<float>(n * p[l] * sign);
  if (m < 0)
    return shbasis::Sqrt2 * static_cast<float>(n * p[l] * std::cos(angle) * sign);
  return (m % 2 == 0 ? 1.0 : -1.0) * shbasis::Sqrt2 * static_cast<float>(n * p[l] * std::sin(angle) * sign);
}

void vorn::sh::BasisValues(int order, double theta, double phi, bool mrtrix, double *values)
{
  if (order > ShSeriesEvaluator::MaxOrder)
    vornThrow() << "SH order " << order << " is above the largest supported, " << ShSeriesEvaluator::MaxOrder;
  if (order >= 0)
    ShSeriesEvaluator::Shared(order, mrtrix).Basis(theta, phi, values);
}

float vorn::sh::GetValue(const vnl_vector<float> &coefficients, const int &order, double theta, double phi, bool mrtrix)
{
  if (order < 0)
    return 0.0f;
  const int even = order - order % 2;
  const unsigned int needed = shbasis::CoefficientCount(static_cast<unsigned int>(even));
  if (coefficients.size() < needed)
    vornThrow() << "SH order " << order << " needs " << needed << " coefficients, but only " << coefficients.size()
                << " were given";
  std::vector<double> row(needed);
  shbasis::RoundedRow(even, static_cast<float>(theta), static_cast<float>(phi), mrtrix, row.data());
  float sum = 0.0f;
  for (unsigned int j = 0; j < needed; ++j)
    sum = static_cast<float>(sum + static_cast<double>(coefficients[j]) * row[j]);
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
  const int even = static_cast<int>(order - order % 2);
  std::vector<double> row(shbasis::CoefficientCount(even));
  for (unsigned int i = 0; i < angles.cols(); ++i)
  {
    shbasis::RoundedRow(even, static_cast<float>(angles(1, i)), static_cast<float>(angles(0, i)), true, row.data());
    for (unsigned int j = 0; j < row.size(); ++j)
      basis(i, j) = row[j];
  }
  return basis;
}

vnl_matrix<float> vorn::sh::CalcShBasisForDirections(unsigned int order, vnl_matrix<double> directions, bool mrtrix)
{
  // Zero-filled: an odd order leaves the columns of its own degree unset.
  vnl_matrix<float> basis(directions.cols(), shbasis::CoefficientCount(order), 0.0f);
  const int even = static_cast<int>(order - order % 2);
  std::vector<double> row(shbasis::CoefficientCount(even));
  for (unsigned int i = 0; i < directions.cols(); ++i)
  {
    double spherical[3];
    vorn::gradients::Cart2Sph(directions(0, i), directions(1, i), directions(2, i), spherical);
    directions.set_column(i, spherical);
    shbasis::RoundedRow(even, static_cast<float>(spherical[1]), static_cast<float>(spherical[0]), mrtrix, row.data());
    for (unsigned int j = 0; j < row.size(); ++j)
      basis(i, j) = static_cast<float>(row[j]);
  }
  return basis;
}

// ShSeriesEvaluator: the double form, for many directions in a row.

vorn::sh::ShSeriesEvaluator::ShSeriesEvaluator(int order, bool mrtrix)
  : m_Order(order < 0 ? -1 : order - order % 2), m_Mrtrix(mrtrix)
{
  if (m_Order > MaxOrder)
    vornThrow() << "SH order " << order << " is above the largest supported, " << MaxOrder;
  if (m_Order < 0)
    return;
  const int stride = m_Order + 1;
  m_Count = shbasis::CoefficientCount(m_Order);
  // The recurrence's factors, so that an evaluation needs no division.
  m_Alpha.assign(static_cast<std::size_t>(stride) * stride, 0.0);
  m_Beta.assign(static_cast<std::size_t>(stride) * stride, 0.0);
  for (int a = 0; a <= m_Order; ++a)
    for (int l = a + 2; l <= m_Order; ++l)
    {
      m_Alpha[l * stride + a] = (2.0 * l - 1) / (l - a);
      m_Beta[l * stride + a] = (l + a - 1.0) / (l - a);
    }
  // N(l, a) times the convention's factor of cos(a phi) and of sin(a phi) for
  // each coefficient: value j = P_l^a(cos theta) * (cos[j] cos(a phi) + sin[j] sin(a phi)).
  m_Cos.assign(m_Count, 0.0);
  m_Sin.assign(m_Count, 0.0);
  m_Entry.assign(m_Count, 0);
  m_AbsOrder.assign(m_Count, 0);
  for (int l = 0; l <= m_Order; l += 2)
    for (int m = -l; m <= l; ++m)
    {
      const int a = std::abs(m);
      const unsigned int j = l * (l + 1) / 2 + m;
      const double n = shbasis::NormalisationOf(l, a);
      m_Entry[j] = l * stride + a;
      m_AbsOrder[j] = a;
      // P(-x) = (-1)^a P(x) for even l: the MRtrix-style basis is the FSL-style
      // one without the Condon-Shortley phase and without sqrt(2).
      const double phase = a % 2 == 0 ? 1.0 : -1.0;
      if (m == 0)
        m_Cos[j] = n;
      else if (m_Mrtrix)
        (m > 0 ? m_Cos[j] : m_Sin[j]) = phase * n;
      else if (m > 0)
        m_Sin[j] = phase * shbasis::Sqrt2 * n;
      else
        m_Cos[j] = shbasis::Sqrt2 * n;
    }
  m_Factor.assign(m_Count, 0.0);
  m_Trig.assign(m_Count, 0);
  for (unsigned int j = 0; j < m_Count; ++j)
  {
    const bool bySine = m_Sin[j] != 0.0;
    m_Factor[j] = bySine ? m_Sin[j] : m_Cos[j];
    m_Trig[j] = (bySine ? MaxOrder + 1 : 0) + m_AbsOrder[j];
  }
}

void vorn::sh::ShSeriesEvaluator::Legendre(double x, double *p) const
{
  const int stride = m_Order + 1;
  const double s = std::sqrt(std::max(0.0, 1.0 - x * x));
  double pmm = 1.0;
  for (int a = 0; a <= m_Order; ++a)
  {
    if (a > 0)
      pmm *= -(2 * a - 1) * s;
    p[a * stride + a] = pmm;
    if (a + 1 <= m_Order)
      p[(a + 1) * stride + a] = x * (2 * a + 1) * pmm;
    for (int l = a + 2; l <= m_Order; ++l)
      p[l * stride + a] =
        m_Alpha[l * stride + a] * x * p[(l - 1) * stride + a] - m_Beta[l * stride + a] * p[(l - 2) * stride + a];
  }
}

void vorn::sh::ShSeriesEvaluator::Trig(double phi, double *c, double *s) const
{
  c[0] = 1.0;
  s[0] = 0.0;
  if (m_Order < 1)
    return;
  double c1, s1;
  sincos(phi, &s1, &c1);
  c[1] = c1;
  s[1] = s1;
  for (int a = 2; a <= m_Order; ++a)
  {
    c[a] = c[a - 1] * c1 - s[a - 1] * s1;
    s[a] = s[a - 1] * c1 + c[a - 1] * s1;
  }
}

double vorn::sh::ShSeriesEvaluator::Sum(const float *coefficients, const double *p, const double *trig) const
{
  double sum = 0.0;
  for (unsigned int j = 0; j < m_Count; ++j)
    sum += static_cast<double>(coefficients[j]) * p[m_Entry[j]] * (m_Factor[j] * trig[m_Trig[j]]);
  return sum;
}

void vorn::sh::ShSeriesEvaluator::Basis(double theta, double phi, double *values) const
{
  if (m_Order < 0)
    return;
  double p[TableSize], c[MaxOrder + 1], s[MaxOrder + 1];
  Legendre(std::cos(theta), p);
  Trig(phi, c, s);
  for (unsigned int j = 0; j < m_Count; ++j)
  {
    const int a = m_AbsOrder[j];
    values[j] = p[m_Entry[j]] * (m_Cos[j] * c[a] + m_Sin[j] * s[a]);
  }
}

double vorn::sh::ShSeriesEvaluator::Value(const float *coefficients, double theta, double phi) const
{
  if (m_Order < 0)
    return 0.0;
  double p[TableSize], trig[2 * (MaxOrder + 1)];
  Legendre(std::cos(theta), p);
  Trig(phi, trig, trig + MaxOrder + 1);
  return Sum(coefficients, p, trig);
}

__attribute__((target_clones("avx2", "default"))) void vorn::sh::ShSeriesEvaluator::ValuesOnCross(
  const float *coefficients, double theta, double phi, double step, double *values) const
{
  if (m_Order < 0)
  {
    std::fill_n(values, 5, 0.0);
    return;
  }
  // The three polar angles side by side in the lanes of one vector, and the
  // three azimuths likewise: each lane takes the steps of Legendre and Trig
  // for its angle, one rounding per operation as there, so the tables are
  // theirs to the bit; the five sums run side by side over the coefficients,
  // each in index order.
  using Cross = double __attribute__((vector_size(32)));
  const int stride = m_Order + 1;
  Cross p[TableSize], trig[2 * (MaxOrder + 1)];
  Cross *c = trig, *s = trig + MaxOrder + 1;
  {
    const Cross x = {std::cos(theta), std::cos(theta + step), std::cos(theta - step), 0.0};
    Cross root;
    for (int lane = 0; lane < 4; ++lane)
      root[lane] = std::sqrt(std::max(0.0, 1.0 - x[lane] * x[lane]));
    Cross pmm = {1.0, 1.0, 1.0, 1.0};
    for (int a = 0; a <= m_Order; ++a)
    {
      if (a > 0)
        pmm *= static_cast<double>(-(2 * a - 1)) * root;
      p[a * stride + a] = pmm;
      if (a + 1 <= m_Order)
        p[(a + 1) * stride + a] = x * static_cast<double>(2 * a + 1) * pmm;
      for (int l = a + 2; l <= m_Order; ++l)
        p[l * stride + a] =
          m_Alpha[l * stride + a] * x * p[(l - 1) * stride + a] - m_Beta[l * stride + a] * p[(l - 2) * stride + a];
    }
  }
  {
    const double angles[3] = {phi, phi + step, phi - step};
    Cross c1{}, s1{};
    for (int lane = 0; lane < 3; ++lane)
    {
      double sine, cosine;
      sincos(angles[lane], &sine, &cosine);
      c1[lane] = cosine;
      s1[lane] = sine;
    }
    c[0] = Cross{1.0, 1.0, 1.0, 1.0};
    s[0] = Cross{};
    if (m_Order >= 1)
    {
      c[1] = c1;
      s[1] = s1;
    }
    for (int a = 2; a <= m_Order; ++a)
    {
      c[a] = c[a - 1] * c1 - s[a - 1] * s1;
      s[a] = s[a - 1] * c1 + c[a - 1] * s1;
    }
  }
  double v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0;
  for (unsigned int j = 0; j < m_Count; ++j)
  {
    const double cj = static_cast<double>(coefficients[j]);
    const Cross &pj = p[m_Entry[j]];
    const Cross &tj = trig[m_Trig[j]];
    const double f = m_Factor[j];
    const double p0 = cj * pj[0];
    const double t0 = f * tj[0];
    v0 += p0 * t0;
    v1 += cj * pj[1] * t0;
    v2 += cj * pj[2] * t0;
    v3 += p0 * (f * tj[1]);
    v4 += p0 * (f * tj[2]);
  }
  values[0] = v0;
  values[1] = v1;
  values[2] = v2;
  values[3] = v3;
  values[4] = v4;
}

const vorn::sh::ShSeriesEvaluator &vorn::sh::ShSeriesEvaluator::Shared(int order, bool mrtrix)
{
  // Built on first use, all at once (a few kilobytes), then only read.
  static const std::vector<ShSeriesEvaluator> evaluators = [] {
    std::vector<ShSeriesEvaluator> all;
    for (int o = 0; o <= MaxOrder; o += 2)
      for (bool convention : {false, true})
        all.emplace_back(o, convention);
    return all;
  }();
  const int even = std::min(std::max(order, 0), MaxOrder);
  return evaluators[(even / 2) * 2 + (mrtrix ? 1 : 0)];
}
