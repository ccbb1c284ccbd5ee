/*
 * Turns the vector of ODF values at each voxel into one scalar. The threaded method walks its
 * region of input and output in step and hands the voxel's values to Compute, which copies them
 * into a local array and branches on the method code. The helpers in GfaDetail hold the shared
 * arithmetic, including the results for zero denominators. Compute is const and works on stack
 * arrays, so concurrent regions share only the settings, which must not change during an update.
 */
#ifndef itkDiffusionOdfGeneralizedFaImageFilter_hxx
#define itkDiffusionOdfGeneralizedFaImageFilter_hxx

#include "itkDiffusionOdfGeneralizedFaImageFilter.h"
#include "itkOrientationDistributionFunction.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iostream>
#include <limits>

namespace itk
{
  namespace GfaDetail
  {
    /** sqrt(N sum (v - mean)^2 / ((N-1) sum v^2)), the squares of the second
     *  sum formed in float; 0 when that sum is 0. */
    template <class T, unsigned int N>
    double Gfa(const std::array<T, N> &v)
    {
      // A single spike gives 1 and a flat vector 0: for N = 4 and values 1, 0, 0, 0 the mean is
      // 0.25, the deviation 0.75 and the squares 1, so sqrt(4 * 0.75 / (3 * 1)) = 1.
      double sum = 0, squares = 0;
      for (T x : v)
      {
        sum += x;
        squares += static_cast<T>(x * x);
      }
      const double mean = sum / N;
      double deviation = 0;
      for (T x : v)
        deviation += (x - mean) * (x - mean);
      if ((N - 1) * squares == 0)
        return 0.0;
      return std::sqrt(N * deviation / ((N - 1) * squares));
    }

    /** a / b - 1 of two quantiles; 0 when they are equal, so that a flat ODF
     *  (all zero included) gives 0 rather than 0/0. */
    inline double QuantileRatio(double a, double b) { return a == b ? 0.0 : a / b - 1.0; }

    /** A parameter truncated toward zero to an int, saturating; NaN gives 0. */
    inline int TruncateToInt(double x)
    {
      // NaN has to be caught first: its comparison inside std::min is false, so the clamp below
      // would turn it into INT_MAX.
      if (std::isnan(x))
        return 0;
      // Clamped before the cast, because converting a double outside the int range is undefined;
      // 2.9 becomes 2 and -2.9 becomes -2.
      return static_cast<int>(std::trunc(std::max(static_cast<double>(INT_MIN), std::min(static_cast<double>(INT_MAX), x))));
    }
  } // namespace GfaDetail

  template <class TO, class TG, int ND>
  double DiffusionOdfGeneralizedFaImageFilter<TO, TG, ND>::Compute(const TO *odf) const
  {
    using namespace GfaDetail;
    std::array<TO, ND> psi;
    std::copy(odf, odf + ND, psi.begin());
    // Ascending order on a copy, so psi keeps its direction order. With 252 values, index 239
    // leaves 12 entries above it and index 13 has 13 below.
    auto sorted = [&psi]() {
      std::array<TO, ND> copy = psi;
      std::sort(copy.begin(), copy.end());
      return copy;
    };
    auto mean = [&psi]() {
      double sum = 0;
      for (TO x : psi)
        sum += x;
      return sum / ND;
    };

    switch (m_ComputationMethod)
    {
      case GfaStandard:
        return Gfa<TO, ND>(psi);
      case QuantileRatioHigh:
      {
        const auto s = sorted();
        return QuantileRatio(s[239], s[151]);
      }
      case QuantileHigh:
        return sorted()[239];
      case MaximumValue:
        return *std::max_element(psi.begin(), psi.end());
      case MinMaxNormalizedGfa:
      {
        const TO lo = *std::min_element(psi.begin(), psi.end());
        const TO hi = *std::max_element(psi.begin(), psi.end());
        if (hi == lo)
          return 0.0;
        std::array<TO, ND> u;
        // Maps the values onto 0 to 1: with lo = 2 and hi = 6, a value of 3 becomes 0.25. The
        // maximum becomes 1, so the sum of squares in Gfa cannot be 0 here.
        for (unsigned int i = 0; i < ND; ++i)
          u[i] = (psi[i] - lo) / (hi - lo);
        return Gfa<TO, ND>(u);
      }
      case LogSum:
      {
        // ln 1e-7 as a float stands in for ln 0; -252 / ln 252 scales the mean.
        double sum = 0;
        for (TO x : psi)
          sum += x != 0 ? static_cast<double>(static_cast<TO>(std::log(static_cast<double>(x)))) : -16.11809539794922;
        // Logs of values below 1 are negative, hence the negative factor: 252 values of 1/252 have
        // a mean log of about -5.529 and give about 252. The factor is tied to 252 directions.
        return sum / ND * -45.57432530768112;
      }
      case ZeroValue:
        return 0.0;
      case QuantileLow:
        return sorted()[13];
      case MinimumValue:
        return *std::min_element(psi.begin(), psi.end());
      case QuantileRatioLow:
      {
        const auto s = sorted();
        return QuantileRatio(s[101], s[13]);
      }
      case StdOverMax:
      {
        const double mu = mean();
        double deviation = 0;
        // Starts at the lowest value rather than 0, so that an ODF with only negative values still
        // yields its own maximum.
        TO largest = std::numeric_limits<TO>::lowest();
        for (TO x : psi)
        {
          deviation += (x - mu) * (x - mu);
          largest = std::max(largest, x);
        }
        if (largest == 0)
          return 0.0;
        return std::sqrt(deviation / (ND - 1)) / largest;
      }
      case PrincipalCurvature:
      {
        OrientationDistributionFunction<TO, ND> function;
        std::copy(psi.begin(), psi.end(), function.Begin());
        return function.GetPrincipleCurvature(m_Param1, m_Param2, 0);
      }
      case GeneralizedGfa:
      {
        // Sample standard deviation of psi^q, divided by a norm that depends on the sign of p.
        // With the defaults p = 2 and q = 1 the norm is the root mean square, which makes the
        // result the plain GFA apart from float rounding.
        const int p = TruncateToInt(m_Param1), q = TruncateToInt(m_Param2);
        std::array<double, ND> a;
        double sum = 0;
        for (unsigned int i = 0; i < ND; ++i)
          sum += a[i] = std::pow(static_cast<double>(psi[i]), q);
        const double m = sum / ND;
        double deviation = 0;
        for (double x : a)
          deviation += (x - m) * (x - m);
        const double sigma = std::sqrt(deviation / (ND - 1));
        double norm;
        if (p > 0)
        {
          // Multiplied as long long, since two saturated parameters would overflow an int.
          const double exponent = static_cast<double>(static_cast<long long>(p) * q);
          double powers = 0;
          for (TO x : psi)
            powers += std::pow(static_cast<double>(x), exponent);
          norm = std::pow(powers / ND, 1.0 / p);
        }
        else if (p == 0)
          return sigma;
        else
        {
          // For negative p the norm is the maximum raised to q; the magnitude of p has no effect.
          double largest = std::numeric_limits<double>::lowest();
          for (TO x : psi)
            largest = std::max(largest, static_cast<double>(x));
          norm = std::pow(largest, q);
        }
        return norm == 0 ? 0.0 : sigma / norm;
      }
      default:
        return -1.0;
    }
  }

  template <class TO, class TG, int ND>
  void DiffusionOdfGeneralizedFaImageFilter<TO, TG, ND>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    // Get() returns the pixel by value, so the data pointer is valid only within this statement
    // and must not be kept. Both iterators cover the same region, so testing one for the end is
    // enough.
    for (; !out.IsAtEnd(); ++in, ++out)
      out.Set(static_cast<TG>(Compute(in.Get().GetDataPointer())));
    std::cout << "One Thread finished calculation" << std::endl;
  }
} // namespace itk

#endif
