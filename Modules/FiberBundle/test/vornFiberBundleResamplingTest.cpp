/*
 * Checks the operations that change the points along fibers: linear and spline resampling,
 * resampling to a fixed count, and compression. Each test builds a small bundle, runs an operation
 * on it in place and reads fibers and weights back. Wherever the input is still needed, a copy is
 * taken first. Compression is also held against a plain reference implementation, and the parallel
 * operations are compared between one thread and four.
 */
#include "vornFiberBundleOperationsTestHelpers.h"

#include "vornException.h"

#include <omp.h>

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  /** Fibers of varied shape and point spacing, with weights. */
  FiberBundle::Pointer Varied(int count)
  {
    std::vector<Fiber> fibers;
    // Radius, angle step and point count repeat with periods 7, 5 and 9, giving radii of 5 to 11
    // mm and 4 to 12 points. A fiber depends on its index alone, so a smaller bundle equals the
    // start of a larger one, which the subtraction in the thread test relies on.
    for (int i = 0; i < count; ++i)
      fibers.push_back(Arc(5 + i % 7, 3 + i % 5, 4 + i % 9, {double(i), double(2 * i), 0}));
    auto bundle = MakeBundle(fibers);
    for (int i = 0; i < count; ++i)
      bundle->SetFiberWeight(i, 0.1f * i);
    return bundle;
  }
} // namespace

// The last vertex is added when it lies more than 0.0001 mm beyond the last
// step point and dropped when closer; weights stay with their fibers.
TEST(FiberBundleResampling, LinearStepsAndEndVertex)
{
  // With steps of 1 mm, 10 mm gives 11 points and 10.5 mm gives 12, the last one at 10.5. The
  // third fiber overshoots its last step by 0.00005 mm, less than the limit, and stays at 11. The
  // one-point fiber stays as it is.
  auto bundle = MakeBundle({Line({0, 0, 0}, {10, 0, 0}), Line({0, 1, 0}, {10.5, 1, 0}), Line({0, 2, 0}, {10.00005, 2, 0}),
                            {{4, 4, 4}}});
  SetWeights(bundle, {1, 2, 3, 4});
  bundle->ResampleLinear(1);
  const auto fibers = FibersOf(bundle);
  ASSERT_EQ(fibers.size(), 4u);
  EXPECT_EQ(fibers[0].size(), 11u);
  EXPECT_EQ(fibers[1].size(), 12u);
  EXPECT_EQ(fibers[2].size(), 11u);
  EXPECT_EQ(fibers[3].size(), 1u);
  for (int k = 0; k <= 10; ++k)
    EXPECT_NEAR(fibers[0][k][0], k, 1e-5);
  EXPECT_NEAR(fibers[1][11][0], 10.5, 1e-5);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1, 2, 3, 4}));
}

// Distances that are not greater than 0 would never advance: refused, nothing changes.
TEST(FiberBundleResampling, LinearRefusesDistancesNotAboveZero)
{
  // NaN compares false with everything, so a check for "less than or equal to 0" would let it
  // through.
  for (const double distance : {0.0, -1.0, std::nan("")})
  {
    auto bundle = MakeBundle({Line({0, 0, 0}, {10, 0, 0}, 3)});
    CapturingLogBackend log;
    bundle->ResampleLinear(distance);
    EXPECT_EQ(FibersOf(bundle).front().size(), 4u) << distance;
    EXPECT_EQ(CountRecords(log, vorn::Info, "Point distance must be greater than 0"), 1u);
  }
}

// Every fiber ends with exactly n points and keeps its weight: straight,
// curved, one point and zero length (which would never reach the count by stepping).
TEST(FiberBundleResampling, ToNumPointsAlwaysReachesTheCount)
{
  for (const unsigned int n : {2u, 5u, 12u, 40u})
  {
    SCOPED_TRACE(n);
    // The last fiber already has n evenly spaced points, so resampling has to leave it in place.
    // The two fibers without length have no direction to step along and are filled up with copies
    // of their point.
    auto bundle = MakeBundle({Line({0, 0, 0}, {10, 0, 0}, 3), Arc(5, 20, 10), {{1, 2, 3}}, {{7, 7, 7}, {7, 7, 7}},
                              Line({0, 0, 0}, {3, 4, 0}, int(n) - 1)});
    SetWeights(bundle, {1, 2, 3, 4, 5});
    const auto before = FibersOf(bundle);
    bundle->ResampleToNumPoints(n);
    const auto fibers = FibersOf(bundle);
    ASSERT_EQ(fibers.size(), 5u);
    for (const Fiber &f : fibers)
      EXPECT_EQ(f.size(), n);
    EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_NEAR(fibers[0].front()[0], 0, 1e-6);
    EXPECT_NEAR(fibers[0].back()[0], 10, 1e-4);
    EXPECT_EQ(fibers[2], Fiber(n, Point{1, 2, 3}));
    ExpectFibersNear({fibers[4]}, {before[4]}, 1e-6);
  }
}

TEST(FiberBundleResampling, ToNumPointsBelowTwoThrows)
{
  auto bundle = MakeBundle({Line({0, 0, 0}, {10, 0, 0}, 3)});
  const auto before = FibersOf(bundle);
  EXPECT_THROW(bundle->ResampleToNumPoints(1), vorn::Exception);
  try
  {
    bundle->ResampleToNumPoints(0);
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.what()).find("Minimum two points required for resampling!"), std::string::npos);
  }
  // The count is refused before any fiber is touched, so two failed calls leave the bundle as it
  // was.
  EXPECT_EQ(FibersOf(bundle), before);
}

TEST(FiberBundleResampling, SplineSmoothsAndKeepsShortFibersAndWeights)
{
  auto bundle = MakeBundle({Arc(10, 10, 10), {{1, 1, 1}}, {{2, 2, 2}, {2, 2, 2}}});
  SetWeights(bundle, {3, 4, 5});
  // The copy is taken before the first call because resampling works in place. Equality at
  // tolerance 0 shows that leaving out the last three arguments is the same as passing zeros.
  auto other = bundle->GetDeepCopy();
  bundle->ResampleSpline(0.5f);
  other->ResampleSpline(0.5f, 0, 0, 0);
  EXPECT_TRUE(bundle->Equals(other, 0));
  const auto fibers = FibersOf(bundle);
  ASSERT_EQ(fibers.size(), 3u);
  EXPECT_GE(fibers[0].size(), 27u) << "about one point per 0.5 mm of a 14 mm arc";
  EXPECT_NEAR(fibers[0].front()[0], 10, 1e-4);
  EXPECT_EQ(fibers[1], (Fiber{{1, 1, 1}}));
  EXPECT_EQ(fibers[2].size(), 2u);
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{3, 4, 5}));

  // Shorter than one point distance: still a spline between the same ends.
  auto shortFiber = MakeBundle({Line({0, 0, 0}, {0.3, 0, 0})});
  shortFiber->ResampleSpline(1);
  const auto ends = FibersOf(shortFiber).front();
  ASSERT_GE(ends.size(), 2u);
  EXPECT_NEAR(ends.front()[0], 0, 1e-6);
  EXPECT_NEAR(ends.back()[0], 0.3, 1e-6);

  // Unlike linear resampling, the spline version turns these distances down without a log message.
  for (const float distance : {0.0f, -1.0f, std::nanf("")})
  {
    auto unchanged = MakeBundle({Arc(10, 10, 10)});
    CapturingLogBackend log;
    unchanged->ResampleSpline(distance);
    EXPECT_EQ(FibersOf(unchanged).front().size(), 10u);
    EXPECT_TRUE(log.Records().empty());
  }
}

TEST(FiberBundleResampling, CompressDropsPointsBelowTheError)
{
  // The straight fiber has five points, and its three inner ones deviate by 0, which gives the
  // logged total of 3. The middle point of the last fiber lies 0.5 mm off the line between its
  // neighbours, above the limit of 0.1.
  auto bundle = MakeBundle({Line({0, 0, 0}, {4, 0, 0}, 4), {{9, 9, 9}}, {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}}});
  SetWeights(bundle, {2, 3, 4});
  CapturingLogBackend log;
  bundle->Compress(0.1f);
  const auto fibers = FibersOf(bundle);
  EXPECT_EQ(fibers[0], (Fiber{{0, 0, 0}, {4, 0, 0}}));
  EXPECT_EQ(fibers[1].size(), 1u);
  EXPECT_EQ(fibers[2].size(), 3u) << "0.5 mm deviation stays";
  EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(CountRecords(log, vorn::Info, "Compressing fibers with max. error 0.1mm"), 1u);
  EXPECT_EQ(CountRecords(log, vorn::Info, "Removed points: 3"), 1u);

  auto kept = MakeBundle({Line({0, 0, 0}, {4, 0, 0}, 4), {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}}});
  // A deviation has to be strictly below the error. With an error of 0 even exactly collinear
  // points stay.
  kept->Compress(0);
  EXPECT_EQ(FibersOf(kept)[0].size(), 5u);
  kept->Compress(100);
  EXPECT_EQ(FibersOf(kept)[1].size(), 3u) << "a point between coinciding neighbours stays";
}

// The removal order of the greedy rule that rescans every interior vertex
// after each removal, on wiggly fibers with many ties and near-ties.
TEST(FiberBundleResampling, CompressKeepsTheVerticesOfTheRescanningGreedyRule)
{
  // Repeatedly removes the vertex with the smallest deviation below the error, until none is left
  // below it. Marks are -1 for the two ends, 0 for inner vertices still present and 1 for removed
  // ones.
  const auto reference = [](const Fiber &vertices, float error) {
    const std::size_t n = vertices.size();
    std::vector<int> marks(n, 0);
    marks.front() = marks.back() = -1;
    const auto distance = [](const std::array<double, 3> &p, const std::array<double, 3> &q) {
      return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    };
    for (;;)
    {
      // Starting at the error excludes vertices at or above it. The strict comparison below lets
      // the lowest index win a tie.
      double best = error;
      std::size_t candidate = n;
      for (std::size_t k = 1; k + 1 < n; ++k)
      {
        if (marks[k] != 0)
          continue;
        // Deviation is measured against the nearest vertices still present. Both searches stop at
        // the ends at the latest, as these are marked -1.
        std::size_t prev = k - 1, next = k + 1;
        while (marks[prev] == 1)
          --prev;
        while (marks[next] == 1)
          ++next;
        const double a = distance(vertices[k], vertices[prev]), b = distance(vertices[k], vertices[next]),
                     c = distance(vertices[prev], vertices[next]), h = (a + b + c) / 2;
        // Heron's formula gives the triangle's area, and 2 / c turns it into the height over the
        // line between the neighbours. For (0,0), (1,0.5), (2,0), a and b are 1.118, c is 2 and h
        // is 2.118, so the result is 0.5. Rounding can make the product slightly negative, hence
        // the absolute value. Coinciding neighbours give c = 0 and no number below the error, so
        // the vertex stays. Reordering the factors can change the last bits and with them the
        // winner of a near-tie.
        const double deviation = std::sqrt(std::abs((h - a) * h * (h - b) * (h - c))) * (2 / c);
        if (deviation < best)
        {
          best = deviation;
          candidate = k;
        }
      }
      if (candidate == n)
        break;
      marks[candidate] = 1;
    }
    Fiber kept;
    for (std::size_t k = 0; k < n; ++k)
      if (marks[k] != 1)
        kept.push_back(vertices[k]);
    return kept;
  };

  std::vector<Fiber> fibers;
  for (int f = 0; f < 6; ++f)
  {
    Fiber fiber;
    // The fibers have 80 to 145 vertices. For f = 0 the sine is zero and the pattern repeats every
    // 7 vertices; for f = 4 the zig-zag term is zero and only the sine remains.
    for (int k = 0; k < 80 + 13 * f; ++k)
      // A regular zig-zag gives equal deviations.
      fiber.push_back({0.5 * k, 0.05 * ((k * (f + 3)) % 7) + 0.3 * std::sin(0.1 * k * f), f % 2 ? 0.02 * (k % 2) : 0.0});
    fibers.push_back(fiber);
  }
  // The vertices as the bundle holds them.
  fibers = FibersOf(MakeBundle(fibers));
  for (const float error : {0.01f, 0.1f, 0.3f, 2.0f})
  {
    SCOPED_TRACE(error);
    auto bundle = MakeBundle(fibers);
    bundle->Compress(error);
    const auto compressed = FibersOf(bundle);
    ASSERT_EQ(compressed.size(), fibers.size());
    for (std::size_t f = 0; f < fibers.size(); ++f)
      EXPECT_EQ(compressed[f], reference(fibers[f], error)) << "fiber " << f;
  }
}

// The parallel operations give the same fibers, in input order, with one thread and with four.
TEST(FiberBundleResampling, ResultsDoNotDependOnTheThreadCount)
{
  // The thread count outlives this test, so it is saved here and put back after the runs.
  const int threads = omp_get_max_threads();
  std::vector<FiberBundle::Pointer> results;
  for (const int n : {1, 4})
  {
    omp_set_num_threads(n);
    auto bundle = Varied(60);
    auto compressed = bundle->GetDeepCopy();
    compressed->Compress(0.3f);
    bundle->ResampleLinear(0.7);
    bundle->ResampleSpline(0.4f);
    // Each run appends three results in the same order, so entry k with one thread belongs to
    // entry k + 3 with four.
    results.push_back(bundle);
    results.push_back(compressed);
    results.push_back(Varied(60)->SubtractBundle(Varied(30)));
  }
  omp_set_num_threads(threads);
  for (std::size_t k = 0; k < 3; ++k)
  {
    EXPECT_TRUE(results[k]->Equals(results[k + 3], 0)) << k;
    EXPECT_EQ(WeightsOf(results[k]), WeightsOf(results[k + 3])) << k;
  }
  EXPECT_EQ(WeightsOf(results[1]), WeightsOf(Varied(60))) << "compression keeps each weight with its fiber";
  EXPECT_EQ(results[2]->GetNumFibers(), 30u);
}
