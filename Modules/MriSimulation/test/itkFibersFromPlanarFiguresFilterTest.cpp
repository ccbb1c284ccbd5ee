#include "itkFibersFromPlanarFiguresFilter.h"
#include "vornMutedStdout.h"
#include "vornPhantomTestFixtures.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vorn::testing;

namespace
{
  using Chain = std::vector<vorn::PlanarEllipse::Pointer>;

  /** Fiber points are stored in single precision. */
  constexpr double Tolerance = 1e-5;

  /** Runs the filter on the chains (spline off unless sampling is given). */
  std::vector<vorn::FiberBundle::Pointer> Generate(const std::vector<Chain> &chains, unsigned int density,
                                                   int seed = 1, double sampling = 0,
                                                   std::vector<std::vector<unsigned int>> flips = {},
                                                   vorn::FiberGenerationParameters::FiberDistribution distribution =
                                                     vorn::FiberGenerationParameters::DistributionUniform)
  {
    CapturingLogBackend quiet; // keeps the per-fiber records off the console
    vorn::FiberGenerationParameters parameters;
    parameters.m_Fiducials = chains;
    parameters.m_Density = density;
    parameters.m_Sampling = sampling;
    parameters.m_FlipList = flips;
    parameters.m_Distribution = distribution;
    auto filter = itk::FibersFromPlanarFiguresFilter::New();
    filter->SetParameters(parameters);
    filter->SetSeed(seed);
    filter->Update();
    return filter->GetFiberBundles();
  }

  /** A bent chain: a tilted ellipse, a turned and twisted one, an offset one. */
  Chain BentChain()
  {
    return {MakeFiducial({0, 0, 0}, Identity3(), 6, 3, 0, 20),
            MakeFiducial({5, 0, 30}, RotationX(0.4), 4, 4, 50, -10, 1, 2),
            MakeFiducial({10, 20, 50}, RotationX(1.0), 8, 2, 120, 70)};
  }
} // namespace

TEST(FibersFromPlanarFiguresFilter, PointsLieInTheirFiducials)
{
  const Chain chain = BentChain();
  const auto bundles = Generate({chain}, 500);
  ASSERT_EQ(bundles.size(), 1u);
  const auto fibers = FiberPoints(bundles[0]);
  ASSERT_EQ(fibers.size(), 500u);
  for (const auto &fiber : fibers)
  {
    ASSERT_EQ(fiber.size(), chain.size()) << "spline off: one point per fiducial";
    for (std::size_t k = 0; k < chain.size(); ++k)
    {
      const EllipseCoordinates c = InEllipse(chain[k], fiber[k]);
      EXPECT_LT(std::abs(c.distance), 1e-4);
      const double r = std::pow(c.u / Radius(chain[k], 1), 2) + std::pow(c.v / Radius(chain[k], 2), 2);
      const bool end = k == 0 || k + 1 == chain.size();
      EXPECT_LE(r, (end ? 2.25 : 1.0) + 1e-9) << "fiducial " << k;
    }
  }
}

TEST(FibersFromPlanarFiguresFilter, FollowsShapeTwistAndFlip)
{
  // Two parallel circles: straight fibers along the normal.
  {
    const auto fibers = FiberPoints(Generate({{MakeFiducial({0, 0, 0}, Identity3(), 5, 5),
                                                MakeFiducial({0, 0, 40}, Identity3(), 5, 5)}},
                                             50)[0]);
    for (const auto &f : fibers)
    {
      EXPECT_NEAR(f[1][0], f[0][0], Tolerance);
      EXPECT_NEAR(f[1][1], f[0][1], Tolerance);
      EXPECT_NEAR(f[1][2] - f[0][2], 40, Tolerance);
    }
  }

  // Unit circles against stretched ellipses (first axis at 30 degrees, radius
  // 4 along it and 2 across it): the same samples, stretched along the right axes.
  const auto chainOf = [](double r1, double r2, double twist1, unsigned int count) {
    Chain chain;
    for (unsigned int k = 0; k < count; ++k)
      chain.push_back(MakeFiducial({0, 0, 10.0 * k}, Identity3(), r1, r2, k == 0 ? 0 : twist1, 30));
    return chain;
  };
  const Chain unit = chainOf(1, 1, 0, 3);
  const Chain stretched = chainOf(4, 2, 0, 3);
  const auto unitFibers = FiberPoints(Generate({unit}, 100, 5)[0]);
  const auto stretchedFibers = FiberPoints(Generate({stretched}, 100, 5)[0]);
  for (std::size_t j = 0; j < unitFibers.size(); ++j)
    for (unsigned int k = 0; k < 3; ++k)
    {
      const EllipseCoordinates a = InEllipse(unit[k], unitFibers[j][k]);
      const EllipseCoordinates b = InEllipse(stretched[k], stretchedFibers[j][k]);
      EXPECT_NEAR(b.u, 4 * a.u, Tolerance);
      EXPECT_NEAR(b.v, 2 * a.v, Tolerance);
    }

  // A twist reference at 90 degrees on the second and third circle turns the
  // pattern there by 90 degrees against the first (which is 1.5 times larger).
  const Chain twisted = chainOf(1, 1, 90, 3);
  const auto twistedFibers = FiberPoints(Generate({twisted}, 100, 5)[0]);
  for (const auto &f : twistedFibers)
  {
    const EllipseCoordinates first = InEllipse(twisted[0], f[0]);
    const EllipseCoordinates middle = InEllipse(twisted[1], f[1]);
    EXPECT_NEAR(middle.u, -first.v / 1.5, Tolerance);
    EXPECT_NEAR(middle.v, first.u / 1.5, Tolerance);
  }

  // A flip on the middle fiducial mirrors x there; a flip on the first does nothing.
  const auto flipped = FiberPoints(Generate({unit}, 100, 5, 0, {{1, 1, 0}})[0]);
  for (std::size_t j = 0; j < unitFibers.size(); ++j)
  {
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(flipped[j][0][i], unitFibers[j][0][i], Tolerance);
    const EllipseCoordinates plain = InEllipse(unit[1], unitFibers[j][1]);
    const EllipseCoordinates mirrored = InEllipse(unit[1], flipped[j][1]);
    // x of the sample is along the plane's x axis: mirrored in plane coordinates.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double px = plain.u * c - plain.v * s, py = plain.u * s + plain.v * c;
    const double mx = mirrored.u * c - mirrored.v * s, my = mirrored.u * s + mirrored.v * c;
    EXPECT_NEAR(mx, -px, Tolerance);
    EXPECT_NEAR(my, py, Tolerance);
  }
}

TEST(FibersFromPlanarFiguresFilter, UniformSamplesCoverTheDisk)
{
  const Chain chain{MakeFiducial({0, 0, 0}, Identity3(), 1, 1), MakeFiducial({0, 0, 10}, Identity3(), 1, 1),
                    MakeFiducial({0, 0, 20}, Identity3(), 1, 1)};
  const unsigned int n = 10000;
  const auto fibers = FiberPoints(Generate({chain}, n, -1)[0]);
  ASSERT_EQ(fibers.size(), n);
  double sum = 0;
  for (const auto &f : fibers)
  {
    const EllipseCoordinates c = InEllipse(chain[1], f[1]);
    sum += c.u * c.u + c.v * c.v;
  }
  // |s|^2 of a uniform point in the unit disk: mean 1/2, variance 1/12.
  EXPECT_NEAR(sum / n, 0.5, 4 * std::sqrt(1.0 / 12 / n));
}

TEST(FibersFromPlanarFiguresFilter, RunsAppendSeedsRepeatAndBadChainsChangeNothing)
{
  const Chain chain = BentChain();
  auto filter = itk::FibersFromPlanarFiguresFilter::New();
  vorn::FiberGenerationParameters parameters;
  parameters.m_Fiducials = {chain, chain};
  parameters.m_Density = 20;
  parameters.m_Sampling = 0;
  filter->SetParameters(parameters);
  filter->SetSeed(7);
  {
    CapturingLogBackend log;
    filter->Update();
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 40u) << "one record per fiber";
    EXPECT_EQ(records[0].functionName, "GenerateData");
    EXPECT_GT(std::stod(records[0].message), 0);
  }
  auto first = filter->GetFiberBundles();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(FiberPoints(first[0]), FiberPoints(first[1])) << "every chain draws the same samples";
  EXPECT_EQ(FiberPoints(Generate({chain}, 20, 7)[0]), FiberPoints(first[0])) << "a fixed seed repeats";
  EXPECT_NE(FiberPoints(Generate({chain}, 20, 8)[0]), FiberPoints(first[0]));
  {
    CapturingLogBackend quiet;
    filter->Update();
  }
  EXPECT_EQ(filter->GetFiberBundles().size(), 4u) << "a second run appends";

  EXPECT_EQ(Generate({chain}, 0)[0]->GetNumFibers(), 0u);

  // A one-fiducial chain anywhere, or an ellipse that is not placed: nothing is built.
  auto unplaced = vorn::PlanarEllipse::New();
  for (const std::vector<Chain> &bad : std::vector<std::vector<Chain>>{
         {chain, {chain[0]}}, {{chain[0]}, chain}, {chain, {chain[0], unplaced}}})
  {
    parameters.m_Fiducials = bad;
    filter->SetParameters(parameters);
    try
    {
      filter->Update();
      ADD_FAILURE() << "no exception";
    }
    catch (const itk::ExceptionObject &e)
    {
      const std::string what = e.GetDescription();
      if (bad.back().size() == 1 || bad.front().size() == 1)
      {
        EXPECT_EQ(what.rfind("ITK ERROR: FibersFromPlanarFiguresFilter(", 0), 0u) << what;
        EXPECT_NE(what.find("): At least 2 fiducials needed per fiber bundle!"), std::string::npos) << what;
      }
      else
        EXPECT_NE(what.find("not placed"), std::string::npos) << what;
    }
    EXPECT_EQ(filter->GetFiberBundles().size(), 4u);
  }
}

TEST(FibersFromPlanarFiguresFilter, SplineSamplingAndWideGaussians)
{
  const Chain chain{MakeFiducial({0, 0, 0}, Identity3(), 3, 3), MakeFiducial({0, 10, 40}, Identity3(), 3, 3),
                    MakeFiducial({0, 0, 80}, Identity3(), 3, 3)};
  vorn::FiberBundle::Pointer bundle;
  {
    vorn::MutedStdout muted; // the spline's progress display
    bundle = Generate({chain}, 20, 1, 1.0)[0];
  }
  double length = 0;
  std::size_t segments = 0;
  for (const auto &f : FiberPoints(bundle))
    for (std::size_t k = 1; k < f.size(); ++k, ++segments)
      length += (f[k] - f[k - 1]).magnitude();
  ASSERT_GT(segments, 0u);
  EXPECT_NEAR(length / segments, 1.0, 0.1);

  // Gaussian samples stay in the unit disk: at most 1.5 radii at the ends.
  const auto gaussian = FiberPoints(
    Generate({chain}, 200, 3, 0, {}, vorn::FiberGenerationParameters::DistributionGaussian)[0]);
  for (const auto &f : gaussian)
  {
    const EllipseCoordinates c = InEllipse(chain[1], f[1]);
    EXPECT_LE(c.u * c.u + c.v * c.v, 9 + 1e-9);
  }

  // A variance that almost never hits the unit disk gives up with a message
  // naming it instead of drawing for ever.
  vorn::FiberGenerationParameters parameters;
  parameters.m_Fiducials = {chain};
  parameters.m_Density = 10;
  parameters.m_Distribution = vorn::FiberGenerationParameters::DistributionGaussian;
  parameters.m_Variance = 1e12;
  auto filter = itk::FibersFromPlanarFiguresFilter::New();
  filter->SetParameters(parameters);
  filter->SetSeed(0);
  try
  {
    filter->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("variance 1e+12"), std::string::npos) << e.GetDescription();
  }
  EXPECT_TRUE(filter->GetFiberBundles().empty());
}
