/*
 * Checks the noise models by statistics: noise is added to a long vector of one constant signal,
 * and the sample moments are compared with theory within four standard errors. Further tests cover
 * zero variance, rejected variances and seeding. Draws move a model's generator on, so the order
 * of calls decides which values come next.
 */
#include "vornChiSquareNoiseModel.h"
#include "vornException.h"
#include "vornRicianNoiseModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
  using Pixel = itk::VariableLengthVector<double>;

  Pixel Constant(unsigned int n, double value)
  {
    Pixel p(n);
    p.Fill(value);
    return p;
  }

  // Mean and variance of a sample with the standard errors of both.
  struct Moments
  {
    double mean, variance, meanSe, varianceSe;
  };

  // Works in two passes, as the second needs the finished mean. m2 and m4 are central moments
  // divided by n, not n - 1: for {1, 3} the mean is 2 and m2 is 1. Empty input gives NaN as
  // standard errors.
  Moments Measure(const std::vector<double> &x)
  {
    const double n = static_cast<double>(x.size());
    double mean = 0;
    for (double v : x)
      mean += v / n;
    double m2 = 0, m4 = 0;
    for (double v : x)
    {
      const double d = (v - mean) * (v - mean);
      m2 += d / n;
      m4 += d * d / n;
    }
    return {mean, m2, std::sqrt(m2 / n), std::sqrt((m4 - m2 * m2) / n)};
  }

  std::vector<double> Draw(vorn::DiffusionNoiseModel<double> &model, double signal, unsigned int n)
  {
    Pixel p = Constant(n, signal);
    model.AddNoise(p);
    return std::vector<double>(p.GetDataPointer(), p.GetDataPointer() + n);
  }
} // namespace

TEST(NoiseModels, RicianMomentsMatchTheDistribution)
{
  const unsigned int n = 1000000;
  vorn::RicianNoiseModel<double> model;
  model.SetSeed(3);
  model.SetNoiseVariance(1);
  for (double s : {0.0, 1.0, 5.0})
  {
    SCOPED_TRACE(s);
    std::vector<double> squares = Draw(model, s, n);
    for (double &v : squares)
    {
      // Checked before squaring, which would hide a negative sign.
      ASSERT_GE(v, 0);
      v *= v;
    }
    const Moments m = Measure(squares);
    // The mean square of a Rician value is s * s + 2 sigma^2, here 2, 3 and 27; the plain mean
    // would need Bessel functions.
    EXPECT_NEAR(m.mean, s * s + 2, 4 * m.meanSe);
  }
  // On a zero signal: Rayleigh with scale sigma.
  const Moments rayleigh = Measure(Draw(model, 0, n));
  EXPECT_NEAR(rayleigh.mean, std::sqrt(M_PI / 2), 4 * rayleigh.meanSe);
  EXPECT_NEAR(rayleigh.variance, 2 - M_PI / 2, 4 * rayleigh.varianceSe);
}

TEST(NoiseModels, ChiSquareNoiseHasZeroMeanAndTheVarianceSet)
{
  const unsigned int n = 1000000;
  vorn::ChiSquareNoiseModel<double> model;
  EXPECT_EQ(model.GetNoiseVariance(), 2.0);
  for (double v : {0.5, 2.0, 8.0})
  {
    SCOPED_TRACE(v);
    model.SetNoiseVariance(v);
    EXPECT_DOUBLE_EQ(model.GetNoiseVariance(), v);
    const Moments m = Measure(Draw(model, 10, n));
    // A raw chi-square variable has a positive mean, so a mean that stays at the signal of 10
    // shows that the noise is centred.
    EXPECT_NEAR(m.mean, 10, 4 * m.meanSe);
    EXPECT_NEAR(m.variance, v, 4 * m.varianceSe);
  }
}

TEST(NoiseModels, VarianceZeroAndInvalidVariances)
{
  vorn::RicianNoiseModel<double> rician;
  rician.SetNoiseVariance(0);
  Pixel p(3);
  p[0] = 2;
  p[1] = 0;
  p[2] = -3;
  rician.AddNoise(p);
  // Without noise a Rician value is the magnitude of the signal, so -3 becomes 3. Chi-square noise
  // is added to the signal, so -1.5 keeps its sign below.
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 3);

  vorn::ChiSquareNoiseModel<double> chi;
  chi.SetNoiseVariance(0);
  EXPECT_EQ(chi.GetNoiseVariance(), 0);
  Pixel q = Constant(4, -1.5);
  chi.AddNoise(q);
  EXPECT_EQ(q, Constant(4, -1.5));

  for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
  {
    EXPECT_THROW(rician.SetNoiseVariance(bad), vorn::Exception);
    EXPECT_THROW(chi.SetNoiseVariance(bad), vorn::Exception);
  }
  // A rejected value leaves the earlier variance in place.
  EXPECT_EQ(rician.GetNoiseVariance(), 0);
  EXPECT_EQ(chi.GetNoiseVariance(), 0);
}

TEST(NoiseModels, SeedsRepeatTheNoise)
{
  vorn::RicianNoiseModel<double> r1, r2;
  r1.SetNoiseVariance(2);
  r2.SetNoiseVariance(2);
  r1.SetSeed(7);
  r2.SetSeed(7);
  EXPECT_EQ(Draw(r1, 1, 100), Draw(r2, 1, 100));

  vorn::ChiSquareNoiseModel<double> c1, c2;
  EXPECT_EQ(Draw(c1, 1, 100), Draw(c2, 1, 100)); // new models: the same default seed
  c1.SetSeed(7);
  c2.SetSeed(7);
  EXPECT_EQ(Draw(c1, 1, 100), Draw(c2, 1, 100));
  const std::vector<double> seeded = Draw(c1, 1, 100);
  c1.SetSeed(-1);
  c2.SetSeed(-1);
  const std::vector<double> a = Draw(c1, 1, 100);
  // c1 had drawn 100 values more than c2, so equal results mean that seeding with -1 puts both
  // into the same state.
  EXPECT_EQ(a, Draw(c2, 1, 100));
  EXPECT_NE(a, seeded);
}
