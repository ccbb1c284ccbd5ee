// The random draws, sample counts and prototype selection of the dissection view, without Qt.
#include "vornDissectionSampling.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>

namespace dissection = vorn::dissection;

namespace
{
  // The seed source is shared by the whole program, so this guard sets a constant one and hands
  // back an empty function when it goes out of scope. Guards must not overlap: the end of the
  // inner one would also remove the source of the outer one.
  struct FixedSeed
  {
    explicit FixedSeed(unsigned int seed) { dissection::SetSeedSource([seed]() { return seed; }); }
    ~FixedSeed() { dissection::SetSeedSource({}); }
  };
} // namespace

TEST(DissectionDraw, MinimalStandardShuffleSeededAnewEachDraw)
{
  {
    FixedSeed seed(1);
    // The expected draw is computed here rather than stored as numbers, because the order
    // std::shuffle produces differs between standard libraries. The whole range of 50 is shuffled
    // and then cut to 7; shuffling only part of it would consume the generator differently.
    std::vector<unsigned int> expected(50);
    std::iota(expected.begin(), expected.end(), 0u);
    std::minstd_rand0 generator(1);
    std::shuffle(expected.begin(), expected.end(), generator);
    expected.resize(7);
    EXPECT_EQ(expected, dissection::RandomDraw(50, 7));
    EXPECT_EQ(expected, dissection::RandomDraw(50, 7)); // reseeded, not continued
  }
  // The guard inside the lambda lives until the return value has been computed, so the seed is in
  // force during the draw and gone before the next line sets another.
  const auto one = [] { FixedSeed s(1); return dissection::RandomDraw(50, 50); }();
  // This generator multiplies without adding, so a state of 0 would stay 0 for ever and its
  // seeding puts 1 in place of it. 2147483648 leaves remainder 1 as well, so all three seeds give
  // one permutation.
  EXPECT_EQ(one, [] { FixedSeed s(0); return dissection::RandomDraw(50, 50); }());           // 0 becomes 1
  EXPECT_EQ(one, [] { FixedSeed s(2147483648u); return dissection::RandomDraw(50, 50); }()); // modulo 2^31 - 1
  EXPECT_NE(one, [] { FixedSeed s(2); return dissection::RandomDraw(50, 50); }());

  // More than there are: all of them, each once, in random order.
  FixedSeed seed(5);
  const std::vector<unsigned int> all = dissection::RandomDraw(12, 40);
  ASSERT_EQ(12u, all.size());
  EXPECT_EQ(12u, std::set<unsigned int>(all.begin(), all.end()).size());
  EXPECT_TRUE(dissection::RandomDraw(0, 5).empty());
}

TEST(DissectionDraw, SampleCountsFromSubsetAndTractogram)
{
  struct Case
  {
    int n;
    bool subset;
    std::size_t subsetSize;
    std::size_t fromSubset, fromTractogram;
    bool small;
  };
  // With a subset, n/2 come from the tractogram and half of k = min(n/2, subset size) from the
  // subset, all in whole numbers. For n = 20 and a subset of 6, k is 6, so 3 and 10 are drawn and
  // the subset counts as small because 6 < 10. For n = 3, n/2 is 1 and half of that is 0.
  const Case cases[] = {
    {20, false, 0, 0, 20, false}, {20, true, 30, 5, 10, false}, {20, true, 6, 3, 10, true},
    {20, true, 10, 5, 10, false}, // n/2 equals the subset: k = 10, half of it drawn
    {20, true, 0, 0, 10, true},   // empty subset (end sphere not confirmed)
    {0, false, 0, 0, 0, false},   {1, false, 0, 0, 1, false}, {3, true, 30, 0, 1, false},
  };
  for (const Case &c : cases)
  {
    const dissection::SampleCounts counts = dissection::CountSample(c.n, c.subset, c.subsetSize);
    EXPECT_EQ(c.fromSubset, counts.fromSubset) << c.n << " " << c.subsetSize;
    EXPECT_EQ(c.fromTractogram, counts.fromTractogram) << c.n << " " << c.subsetSize;
    EXPECT_EQ(c.small, counts.smallSubset) << c.n << " " << c.subsetSize;
  }
}

TEST(DissectionPrototypes, SubsetSizes)
{
  // The sizes follow ceil(3 k ln k), capped at the number of fibers: for k = 10 that is 3 x 10 x
  // 2.3026 = 69.08, hence 70. For k = 200 it would be 3179, but only 500 fibers exist in the
  // fourth case.
  EXPECT_EQ(70u, dissection::PrototypeSubsetSize(10, 100000));
  EXPECT_EQ(972u, dissection::PrototypeSubsetSize(75, 100000));
  EXPECT_EQ(3179u, dissection::PrototypeSubsetSize(200, 100000));
  EXPECT_EQ(500u, dissection::PrototypeSubsetSize(200, 500));
  EXPECT_EQ(1u, dissection::PrototypeSubsetSize(1, 10)); // ceil(0) raised to 1
}

namespace
{
  vtkSmartPointer<vtkPolyData> Fibers(const std::vector<std::vector<std::array<float, 3>>> &fibers)
  {
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (const auto &fiber : fibers)
    {
      // The cell is opened with its point count, so exactly that many InsertCellPoint calls have
      // to follow. Points are appended per fiber and not shared, even where coordinates coincide.
      lines->InsertNextCell(static_cast<int>(fiber.size()));
      for (const auto &p : fiber)
        lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], p[2]));
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }

  std::vector<std::vector<std::array<float, 3>>> RandomFibers(std::size_t count, std::size_t points, unsigned seed)
  {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> start(-50, 50), step(-2, 2);
    std::vector<std::vector<std::array<float, 3>>> fibers(count);
    for (auto &fiber : fibers)
    {
      // Draws inside braces are evaluated from left to right, so a seed fixes which coordinate
      // gets which number. Each fiber keeps one direction d and wobbles around it by at most 0.2
      // per axis and step.
      std::array<float, 3> p{start(generator), start(generator), start(generator)};
      const std::array<float, 3> d{step(generator), step(generator), step(generator)};
      for (std::size_t i = 0; i < points; ++i)
      {
        fiber.push_back(p);
        for (int c = 0; c < 3; ++c)
          p[c] += d[c] + 0.1f * step(generator);
      }
    }
    return fibers;
  }

  /** MDF written out plainly: both orientations, mean of point distances. */
  double ReferenceMdf(const std::vector<std::array<float, 3>> &a, const std::vector<std::array<float, 3>> &b)
  {
    // Both fibers need the same number of points, at least one, since b is indexed by the count of
    // a and the sum is divided by it.
    const std::size_t n = a.size();
    double direct = 0, flipped = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
      double d = 0, f = 0;
      for (int c = 0; c < 3; ++c)
      {
        d += std::pow(double(a[i][c]) - b[i][c], 2);
        f += std::pow(double(a[i][c]) - b[n - 1 - i][c], 2);
      }
      direct += std::sqrt(d);
      flipped += std::sqrt(f);
    }
    // Both sums have the same divisor, so the smaller sum is also the smaller mean. For a fiber
    // and its reversed copy the flipped sum is 0, and so is the result.
    return std::min(direct, flipped) / n;
  }
} // namespace

TEST(DissectionPrototypes, FarthestFirstOnMdfMatchesBruteForce)
{
  const auto fibers = RandomFibers(500, 40, 3);
  std::vector<dissection::FiberPoints> read;
  ASSERT_TRUE(dissection::ReadFibers(Fibers(fibers), 500, read));
  const auto table = dissection::MdfTable(read);

  std::vector<std::vector<double>> reference(500, std::vector<double>(500));
  for (std::size_t i = 0; i < 500; ++i)
    for (std::size_t j = 0; j < 500; ++j)
    {
      reference[i][j] = ReferenceMdf(fibers[i], fibers[j]);
      // The tolerance is relative with a floor: 0.006 at a distance of 60, but 1e-4 on the
      // diagonal, where the distance is 0. The assertion stops at the first bad pair, so the
      // selection below is not judged on a wrong table.
      ASSERT_NEAR(reference[i][j], table[i][j], 1e-4 * std::max(1.0, reference[i][j])) << i << " " << j;
    }

  // Farthest-first by hand: recompute every nearest distance from scratch.
  std::vector<unsigned int> expected{0};
  while (expected.size() < 10)
  {
    unsigned int best = 0;
    // Starting below zero lets the first candidate win even if its nearest distance is 0.
    double bestDistance = -1;
    for (unsigned int c = 0; c < 500; ++c)
    {
      double nearest = 1e300;
      for (unsigned int s : expected)
        nearest = std::min(nearest, reference[s][c]);
      // A later fiber must be farther by more than the margin, so among near ties the lowest index
      // stays. Fibers already selected have a nearest distance of 0 and lose to any that is
      // clearly apart.
      if (nearest > bestDistance + 1e-6)
      {
        bestDistance = nearest;
        best = c;
      }
    }
    expected.push_back(best);
  }
  EXPECT_EQ(expected, dissection::FarthestFirst(table, 10));
}

TEST(DissectionPrototypes, ReversedCopiesFewFibersAndUnequalCounts)
{
  auto fibers = RandomFibers(3, 40, 9);
  auto reversed = fibers[1];
  std::reverse(reversed.begin(), reversed.end());
  fibers.push_back(reversed);
  std::vector<dissection::FiberPoints> read;
  ASSERT_TRUE(dissection::ReadFibers(Fibers(fibers), 4, read));
  const auto table = dissection::MdfTable(read);
  EXPECT_FLOAT_EQ(0.0f, table[1][3]);
  EXPECT_FLOAT_EQ(0.0f, table[3][1]);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(0.0f, table[i][i]);

  // Fewer fibers than prototypes: each distinct fiber once (the reversed copy
  // is at distance 0 and never chosen), then fiber 0 repeated.
  const auto selected = dissection::FarthestFirst(table, 6);
  ASSERT_EQ(6u, selected.size());
  EXPECT_EQ(0u, selected[0]);
  // Fibers 1 and 3 tie at every step, and the lower index has to win. The order of 1 and 2 depends
  // on the random distances, so only the set is compared.
  EXPECT_EQ((std::set<unsigned int>{0, 1, 2}), std::set<unsigned int>(selected.begin(), selected.begin() + 3));
  EXPECT_EQ((std::vector<unsigned int>{0, 0, 0}), std::vector<unsigned int>(selected.begin() + 3, selected.end()));

  // Unequal point counts are refused before any distance.
  auto unequal = RandomFibers(3, 40, 11);
  unequal[2].resize(20);
  EXPECT_FALSE(dissection::ReadFibers(Fibers(unequal), 3, read));
  // The vector still held the four fibers of the earlier call, so this also shows that a refused
  // read clears its output.
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(dissection::ReadFibers(Fibers(unequal), 2, read)); // the subset alone is even
}
