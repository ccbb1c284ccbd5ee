// The per-direction numerics of the three-shell Q-ball reconstruction: the signal clamp, the projection of the
// log-signal fractions, the bi-exponential parameters, their feasible-set projection and the transformed signal.

#include "itkDiffusionMultiShellQballReconstructionImageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <array>
#include <random>

namespace
{
  using Filter = itk::DiffusionMultiShellQballReconstructionImageFilter<short, short, float, 6, 252>;
  const double NaN = std::numeric_limits<double>::quiet_NaN();

  vnl_vector<double> Vector(std::initializer_list<double> values)
  {
    vnl_vector<double> v(static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (double x : values)
      v[i++] = x;
    return v;
  }

  // The generator is taken by reference and advances with each draw, so the order of the calls
  // decides which numbers a vector gets.
  vnl_vector<double> Random(unsigned int n, std::mt19937 &random, std::uniform_real_distribution<double> &values)
  {
    vnl_vector<double> v(n);
    for (unsigned int i = 0; i < n; ++i)
      v[i] = values(random);
    return v;
  }

  /** The region with margin e as the projection tests it. */
  bool Feasible(double s, double u, double l, double e)
  {
    // The factor is the square root of 1.5. For e = 0.01 and s = 0.1, t is about 0.11225, so u and
    // l must lie more than 0.2245 apart.
    const double t = 1.224744871391589 * e + s;
    return s > e && (u - l) > t + t && l > e && (1 - e) > u;
  }
} // namespace

TEST(DiffusionMultiShellQballProjection, FeasibleSetTable)
{
  // Both triples are in the order sigma, upper, lower.
  struct Row
  {
    double in[3];
    double out[3];
  };
  // In (0.3, 0.6, 0.4) the gap of 0.2 is too small for sigma, so all three values move: sigma
  // drops to 0.1585 and the gap grows to 0.3415, which is 2 * (0.012247 + 0.1585). The pair
  // 0.00995 and 0.0095 shows a tolerance at the boundary: the first is kept although it is below
  // 0.01, the second is raised to 0.01.
  const Row rows[] = {
      {{0.1, 0.8, 0.2}, {0.1, 0.8, 0.2}},
      {{0, 0.8, 0.2}, {0.01, 0.8, 0.2}},
      {{-0.05, 0.8, 0.2}, {0.01, 0.8, 0.2}},
      {{0.00995, 0.8, 0.2}, {0.00995, 0.8, 0.2}},
      {{0.0095, 0.8, 0.2}, {0.01, 0.8, 0.2}},
      {{0.1, 1.2, 0.2}, {0.1, 0.99, 0.2}},
      {{0.1, 0.995, 0.2}, {0.1, 0.99, 0.2}},
      {{0.1, 0.8, -0.3}, {0.1, 0.8, 0.01}},
      {{0.3, 0.6, 0.4}, {0.158501700857, 0.670749149571, 0.329250850429}},
      {{0.5, 0.5, 0.5}, {0.158501700857, 0.670749149571, 0.329250850429}},
      {{0.25, 0.75, 0.25}, {0.241835034191, 0.754082482905, 0.245917517095}},
      {{0.3, 1.5, -0.5}, {0.3, 0.99, 0.01}},
      {{0, 0, 0}, {0.01, 0.054494897428, 0.01}},
      {{0, 1, 0}, {0.01, 0.99, 0.01}},
      {{-1, 2, -1}, {0.01, 0.99, 0.01}},
      {{10, 10, 10}, {0.01, 0.99, 0.945505102572}},
      {{0.6, 1, 0}, {0.477752551286, 0.99, 0.01}},
      // Every admissible candidate lies at a squared distance of 999 or more: kept as it is.
      {{50, 0.5, 0.2}, {50, 0.5, 0.2}},
      // A NaN anywhere keeps the whole direction.
      {{NaN, 0.5, 0.2}, {NaN, 0.5, 0.2}},
      {{0.1, NaN, 0.2}, {0.1, NaN, 0.2}},
      {{0.1, 0.5, NaN}, {0.1, 0.5, NaN}},
  };
  const unsigned int n = sizeof(rows) / sizeof(rows[0]);
  vnl_vector<double> sigma(n), upper(n), lower(n);
  for (unsigned int i = 0; i < n; ++i)
  {
    sigma[i] = rows[i].in[0];
    upper[i] = rows[i].in[1];
    lower[i] = rows[i].in[2];
  }
  // All directions in one call: each is projected on its own.
  Filter::ProjectOntoFeasibleSet(sigma, upper, lower, 0.01);
  for (unsigned int i = 0; i < n; ++i)
  {
    const double actual[3] = {sigma[i], upper[i], lower[i]};
    for (unsigned int k = 0; k < 3; ++k)
    {
      // NaN fails every comparison, EXPECT_NEAR included, so it needs its own check.
      if (std::isnan(rows[i].out[k]))
        EXPECT_TRUE(std::isnan(actual[k])) << "row " << i;
      else
        EXPECT_NEAR(actual[k], rows[i].out[k], 5e-13) << "row " << i << ", value " << k;
    }
  }

  // Empty input must return without touching an element; one vector can stand for all three
  // arguments because nothing is written.
  vnl_vector<double> empty;
  Filter::ProjectOntoFeasibleSet(empty, empty, empty, 0.01);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(DiffusionMultiShellQballProjection, ResultIsTheNearestFeasiblePoint)
{
  const double delta = 0.01;
  std::mt19937 random(7);
  // Inputs from -0.5 to 1.5 fall on all sides of the region, while the reference samples need just
  // the unit interval.
  std::uniform_real_distribution<double> around(-0.5, 1.5), unit(0, 1);

  // Feasible points by rejection sampling, against which every projection is compared.
  std::vector<std::array<double, 3>> feasible;
  while (feasible.size() < 4000)
  {
    // Halving sigma loses no feasible point: upper - lower stays below 0.98, which limits sigma to
    // 0.49 - 0.01225, about 0.478.
    const std::array<double, 3> p = {unit(random) * 0.5, unit(random), unit(random)};
    if (Feasible(p[0], p[1], p[2], delta))
      feasible.push_back(p);
  }

  const unsigned int n = 1500;
  vnl_vector<double> sigma = Random(n, random, around), upper = Random(n, random, around),
                     lower = Random(n, random, around);
  // The projection overwrites its arguments, so the starting points are copied for the distances
  // below.
  const vnl_vector<double> s0 = sigma, u0 = upper, l0 = lower;
  Filter::ProjectOntoFeasibleSet(sigma, upper, lower, delta);

  for (unsigned int i = 0; i < n; ++i)
  {
    // A projected point usually lies on the boundary, where the strict comparisons of Feasible can
    // fail by rounding; the slightly smaller margin lets it pass.
    ASSERT_TRUE(Feasible(sigma[i], upper[i], lower[i], 0.99 * delta)) << "direction " << i;
    const double reached = (sigma[i] - s0[i]) * (sigma[i] - s0[i]) + (upper[i] - u0[i]) * (upper[i] - u0[i]) +
                           (lower[i] - l0[i]) * (lower[i] - l0[i]);
    for (const auto &p : feasible)
    {
      const double d =
          (p[0] - s0[i]) * (p[0] - s0[i]) + (p[1] - u0[i]) * (p[1] - u0[i]) + (p[2] - l0[i]) * (p[2] - l0[i]);
      // The small allowance covers rounding in the two squared distances.
      ASSERT_GE(d, reached - 1e-12) << "direction " << i << ": a sampled feasible point is nearer";
    }
  }
}

TEST(DiffusionMultiShellQballProjection, SignalClamp)
{
  vnl_vector<double> v = Vector({-3, 0, 0.005, 0.01, 0.5, 0.99, 0.995, 1, 1.2, NaN});
  Filter::ProjectSignal(v);
  // Between 0 and 0.01 the expected value is 0.005 + v * v / 0.02, so 0.005 becomes 0.005 +
  // 0.00125 = 0.00625 and 0.01 stays 0.01. The upper end mirrors this: 0.995 becomes 0.99375. The
  // clamp thus has no jump where it meets the unchanged middle range.
  const double expected[] = {0.005, 0.005, 0.00625, 0.01, 0.5, 0.99, 0.99375, 0.995, 0.995};
  // Stops before the tenth element, the NaN, which is checked on its own.
  for (unsigned int i = 0; i < 9; ++i)
    EXPECT_NEAR(v[i], expected[i], 1e-15) << "element " << i;
  EXPECT_TRUE(std::isnan(v[9]));
}

TEST(DiffusionMultiShellQballProjection, ThreeShellSignalSteps)
{
  // Equal signals (R1: to the corner V1), a single exponential decay (R5: to the corner V5) and a two-compartment
  // decay w = 0.2, x = 0.8, y = 0.3 inside the triangle.
  vnl_vector<double> E1 = Vector({0.5, 0.8, 0.4}), E2 = Vector({0.5, 0.64, 0.2}), E3 = Vector({0.5, 0.512, 0.124});
  // The third direction is an exact mixture: 0.2 * 0.8 + 0.8 * 0.3 = 0.4 on the first shell, 0.128
  // + 0.072 = 0.2 on the second and 0.1024 + 0.0216 = 0.124 on the third. It must come through
  // unchanged, while the first two directions are moved.
  Filter::ProjectLogSignalFractions(E1, E2, E3);
  EXPECT_NEAR(E1[0], 0.546041, 1e-6);
  EXPECT_NEAR(E2[0], 0.489710, 1e-6);
  EXPECT_NEAR(E3[0], 0.467461, 1e-6);
  EXPECT_NEAR(E1[1], 0.782856, 1e-6);
  EXPECT_NEAR(E2[1], 0.631488, 1e-6);
  EXPECT_NEAR(E3[1], 0.530265, 1e-6);
  EXPECT_NEAR(E1[2], 0.4, 1e-12);
  EXPECT_NEAR(E2[2], 0.2, 1e-12);
  EXPECT_NEAR(E3[2], 0.124, 1e-12);

  // Passed in empty; the call below sizes them to one element per direction.
  vnl_vector<double> sigma, upper, lower;
  Filter::ComputeBiExponentialParameters(E1, E2, E3, sigma, upper, lower);
  EXPECT_NEAR(sigma[2], 0.2, 1e-9);
  EXPECT_NEAR(upper[2], 0.8, 1e-9);
  EXPECT_NEAR(lower[2], 0.3, 1e-9);

  // Direction 2 is feasible already: the gap 0.8 - 0.3 = 0.5 exceeds 2 * (0.01225 + 0.2) = 0.4245,
  // so its parameters stay as they are.
  Filter::ProjectOntoFeasibleSet(sigma, upper, lower, 0.01);
  EXPECT_NEAR(sigma[2], 0.2, 1e-9);
  EXPECT_NEAR(upper[2], 0.8, 1e-9);
  EXPECT_NEAR(lower[2], 0.3, 1e-9);

  // g = 0.8 reproduces the shells worse than 1 - g = 0.2, the true weight.
  const vnl_vector<double> F = Filter::ComputeTransformedSignal(E1, E2, E3, sigma, upper, lower);
  EXPECT_NEAR(F[2], 0.2 * std::log(-std::log(0.8)) + 0.8 * std::log(-std::log(0.3)), 1e-8);
  EXPECT_NEAR(F[2], -0.151487, 1e-6);
  // ComputeTransformedSignal replaces upper and lower by their double logarithms, so after the
  // call they no longer hold the decay parameters.
  EXPECT_NEAR(upper[2], std::log(-std::log(0.8)), 1e-8);
  EXPECT_NEAR(lower[2], std::log(-std::log(0.3)), 1e-8);
  for (unsigned int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::isfinite(F[i])) << i;
}

TEST(DiffusionMultiShellQballProjection, AnySignalsGiveAFiniteTransformedSignal)
{
  // Whatever the measured signals (noise above the baseline included), the chain keeps the logarithms defined.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> signal(-0.1, 1.2);
  const unsigned int n = 20000;
  vnl_vector<double> E1 = Random(n, random, signal), E2 = Random(n, random, signal), E3 = Random(n, random, signal);
  // The steps build on each other: the clamp brings the signals strictly between 0 and 1 before
  // their logarithms are taken, and the feasible-set projection does the same for upper and lower
  // before the transformed signal needs log(-log(x)).
  Filter::ProjectSignal(E1);
  Filter::ProjectSignal(E2);
  Filter::ProjectSignal(E3);
  Filter::ProjectLogSignalFractions(E1, E2, E3);
  vnl_vector<double> sigma, upper, lower;
  Filter::ComputeBiExponentialParameters(E1, E2, E3, sigma, upper, lower);
  Filter::ProjectOntoFeasibleSet(sigma, upper, lower, 0.01);
  const vnl_vector<double> F = Filter::ComputeTransformedSignal(E1, E2, E3, sigma, upper, lower);
  for (unsigned int i = 0; i < n; ++i)
    ASSERT_TRUE(std::isfinite(F[i])) << "signals " << i;
}
