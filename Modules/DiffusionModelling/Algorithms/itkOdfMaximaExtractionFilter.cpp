#include "itkOdfMaximaExtractionFilter.hxx"

#include "vornDiffusionImageHelperFunctions.h"

#include <vnl/algo/vnl_lbfgsb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace itk
{
  namespace odfmaxima
  {
    VnlCostFunction::VnlCostFunction(const vnl_vector<float> &coefficients, int shOrder, bool mrtrixConvention)
      : vnl_cost_function(2), m_MrtrixConvention(mrtrixConvention), m_ShOrder(shOrder), m_Coefficients(coefficients)
    {
    }

    namespace
    {
      constexpr int TableOrder = 16;

      /** sqrt((2l + 1) / 4pi * (l - a)! / (l + a)!) for l, a <= TableOrder. */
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
              n[l][a] = std::sqrt((2 * l + 1) / (4 * M_PI) * ratio);
            }
          return n;
        }();
        return table;
      }
    } // namespace

    double EvaluateShSeries(const vnl_vector<float> &coefficients, int shOrder, double theta, double phi, bool mrtrix)
    {
      const int even = shOrder - shOrder % 2;
      if (shOrder > TableOrder || shOrder < 0 ||
          coefficients.size() < static_cast<unsigned int>((even + 1) * (even + 2) / 2))
        return vorn::sh::GetValue(coefficients, shOrder, theta, phi, mrtrix); // refuses too few coefficients
      // The angles as the series functions take them (float); the MRtrix basis
      // evaluates the Legendre functions at -cos(theta).
      const float t = static_cast<float>(theta), p = static_cast<float>(phi);
      const double x = mrtrix ? static_cast<double>(-static_cast<float>(std::cos(static_cast<double>(t))))
                              : std::cos(static_cast<double>(t));
      const double s = std::sqrt(std::max(0.0, 1.0 - x * x));

      // P[l][a]: associated Legendre functions with the Condon-Shortley phase,
      // by the recurrence in l for each order a.
      double P[TableOrder + 1][TableOrder + 1];
      double pmm = 1.0;
      for (int a = 0; a <= shOrder; ++a)
      {
        if (a > 0)
          pmm *= -(2 * a - 1) * s;
        P[a][a] = pmm;
        if (a + 1 <= shOrder)
          P[a + 1][a] = x * (2 * a + 1) * pmm;
        for (int l = a + 2; l <= shOrder; ++l)
          P[l][a] = ((2 * l - 1) * x * P[l - 1][a] - (l + a - 1) * P[l - 2][a]) / (l - a);
      }

      // cos(a phi) and sin(a phi) once per order a, with the arguments the
      // basis functions use (float products for the MRtrix basis).
      double cosA[TableOrder + 1], sinA[TableOrder + 1];
      for (int a = 1; a <= shOrder; ++a)
      {
        const double angle = mrtrix ? static_cast<double>(static_cast<float>(a) * p) : a * static_cast<double>(p);
        sincos(angle, &sinA[a], &cosA[a]);
      }

      const auto &n = Normalisation();
      const double sqrt2 = 1.4142135623730951;
      float sum = 0.0f;
      for (int l = 0; l <= shOrder; l += 2)
        for (int m = -l; m <= l; ++m)
        {
          const int a = std::abs(m);
          const double np = n[l][a] * P[l][a];
          double y;
          if (mrtrix)
            y = m > 0 ? np * cosA[a] : m < 0 ? np * sinA[a] : np;
          else
            y = m > 0 ? (m % 2 == 0 ? 1.0 : -1.0) * sqrt2 * np * sinA[a] : m < 0 ? sqrt2 * np * cosA[a] : np;
          sum = static_cast<float>(sum + static_cast<double>(coefficients[l * (l + 1) / 2 + m]) * y);
        }
      return sum;
    }

    double VnlCostFunction::f(const vnl_vector<double> &x)
    {
      return -EvaluateShSeries(m_Coefficients, m_ShOrder, x[0], x[1], m_MrtrixConvention);
    }

    void VnlCostFunction::gradf(const vnl_vector<double> &x, vnl_vector<double> &gradient)
    {
      fdgradf(x, gradient, 1e-5);
    }

    double RefinePeak(vnl_vector_fixed<double, 3> &peak,
                      const vnl_vector<float> &coefficients,
                      int shOrder,
                      bool mrtrixConvention,
                      int iterations,
                      double scale)
    {
      double spherical[3]; // azimuth, polar angle, radius
      vorn::gradients::Cart2Sph(peak[0], peak[1], peak[2], spherical);
      vnl_vector<double> x(2);
      x[0] = spherical[1];
      x[1] = spherical[0];

      VnlCostFunction cost(coefficients, shOrder, mrtrixConvention);
      vnl_lbfgsb minimizer(cost);
      vnl_vector<double> lower(2), upper(2);
      lower[0] = 0.0;
      lower[1] = -M_PI;
      upper[0] = M_PI;
      upper[1] = M_PI;
      minimizer.set_bound_selection(vnl_vector<long>(2, 2));
      minimizer.set_lower_bound(lower);
      minimizer.set_upper_bound(upper);
      minimizer.set_f_tolerance(1e-6);
      if (iterations > 0)
        minimizer.set_max_function_evals(iterations);
      // A run that stops without converging still ends on a point at least as
      // high as where it started: its point and value are used either way.
      minimizer.minimize(x);

      const double value = static_cast<float>(-minimizer.get_end_error() * scale);
      peak = vorn::gradients::Sph2Cart(x[0], x[1], value);
      return value;
    }

    std::vector<vnl_vector_fixed<double, 3>> SelectPeaks(const std::vector<vnl_vector_fixed<double, 3>> &candidates,
                                                         double maxValue,
                                                         double relative,
                                                         double absolute,
                                                         double angular)
    {
      const std::size_t n = candidates.size();
      std::vector<double> lengths(n);
      for (std::size_t k = 0; k < n; ++k)
        lengths[k] = candidates[k].magnitude();
      // Stable: a maximum and its antipode, refined from mirrored start points,
      // can end with exactly equal lengths; the first in the list must win.
      std::vector<std::size_t> order(n);
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

      std::vector<vnl_vector_fixed<double, 3>> accepted;
      for (std::size_t k = 0; k < n; ++k)
      {
        const auto &ck = candidates[order[k]];
        const double nk = lengths[order[k]];
        if (nk < maxValue * relative || nk < absolute)
          break;
        bool suppressed = false;
        for (std::size_t j = 0; j < n && !suppressed; ++j)
        {
          if (j == k)
            continue;
          const double nj = lengths[order[j]];
          const bool stronger = nj > nk || (nj == nk && j < k);
          suppressed = stronger && std::fabs(dot_product(candidates[order[j]], ck)) / (nk * nj) > angular;
        }
        if (!suppressed)
          accepted.push_back(ck);
      }
      return accepted;
    }
  } // namespace odfmaxima

  template class OdfMaximaExtractionFilter<float, 2, 252>;
  template class OdfMaximaExtractionFilter<float, 4, 252>;
  template class OdfMaximaExtractionFilter<float, 6, 252>;
  template class OdfMaximaExtractionFilter<float, 8, 252>;
  template class OdfMaximaExtractionFilter<float, 10, 252>;
  template class OdfMaximaExtractionFilter<float, 12, 252>;
  template class OdfMaximaExtractionFilter<float, 4, 20242>;
  template class OdfMaximaExtractionFilter<float, 6, 20242>;
  template class OdfMaximaExtractionFilter<float, 8, 20242>;
  template class OdfMaximaExtractionFilter<float, 10, 20242>;
  template class OdfMaximaExtractionFilter<float, 12, 20242>;
} // namespace itk
