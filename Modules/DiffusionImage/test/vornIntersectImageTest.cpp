/*
 * Checks how IntersectImage splits a line segment into the voxels it crosses and the world length
 * inside each. Points are continuous indices, voxel k reaches from k - 0.5 to k + 0.5, and lengths
 * are scaled by the spacing. Hand-worked cases fix the order and the border rules, random segments
 * must add up to their full length, and long ones are compared with a plain search over the whole
 * index box.
 */
#include "vornDiffusionImageHelperFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <random>

namespace
{
  using Pairs = std::vector<std::pair<itk::Index<3>, double>>;

  itk::Index<3> I(long x, long y, long z) { return {{x, y, z}}; }

  // Fills any type with three indexable components, so the helpers below can share it.
  template <typename T>
  T Triple(double x, double y, double z)
  {
    T t;
    t[0] = x;
    t[1] = y;
    t[2] = z;
    return t;
  }

  // The doubles are narrowed to float here, so tests that need the true length must compute it
  // from the stored points.
  itk::ContinuousIndex<float, 3> P(double x, double y, double z) { return Triple<itk::ContinuousIndex<float, 3>>(x, y, z); }

  itk::Vector<double, 3> Spacing(double x, double y, double z) { return Triple<itk::Vector<double, 3>>(x, y, z); }

  /** The voxel whose box (k - 0.5 to k + 0.5) holds the point. */
  itk::Index<3> VoxelOf(const itk::ContinuousIndex<float, 3> &p)
  {
    itk::Index<3> index;
    // A border point goes to the upper voxel: 2.5 gives floor(3.0) = 3, and -0.5 gives 0. Using
    // floor rather than a cast keeps this right for negative coordinates.
    for (unsigned int k = 0; k < 3; ++k)
      index[k] = static_cast<itk::IndexValueType>(std::floor(double(p[k]) + 0.5));
    return index;
  }
} // namespace

TEST(IntersectImage, LengthsPerVoxelInVisitingOrder)
{
  struct Case
  {
    const char *name;
    itk::Vector<double, 3> spacing;
    itk::Index<3> startIndex, endIndex;
    itk::ContinuousIndex<float, 3> start, end;
    Pairs expected;
    // The indices are passed by reference and come back sorted on each axis, lower corner first.
    itk::Index<3> lowerAfter, upperAfter;
  };
  // Inside one voxel the length is 0.2 x 2 = 0.4. In the anisotropic case y runs from 0.75 to 0.25
  // and crosses the border at 0.5, giving 0.25 x 3 = 0.75 on each side. A segment ending at 2.5
  // has its full 0.5 x 2 = 1 in voxel 2 and a piece of length 0 in voxel 3.
  const Case cases[] = {
    {"inside one voxel", Spacing(2, 2, 2), I(1, 1, 1), I(1, 1, 1), P(1.2, 1, 1), P(1.4, 1, 1),
     {{I(1, 1, 1), 0.4}}, I(1, 1, 1), I(1, 1, 1)},
    {"two voxels", Spacing(1, 1, 1), I(0, 0, 0), I(1, 0, 0), P(0, 0, 0), P(1, 0, 0),
     {{I(0, 0, 0), 0.5}, {I(1, 0, 0), 0.5}}, I(0, 0, 0), I(1, 0, 0)},
    {"three voxels", Spacing(1, 1, 1), I(0, 0, 0), I(2, 0, 0), P(0, 0, 0), P(2, 0, 0),
     {{I(0, 0, 0), 0.5}, {I(1, 0, 0), 1}, {I(2, 0, 0), 0.5}}, I(0, 0, 0), I(2, 0, 0)},
    {"backwards: indices swapped, x ascending", Spacing(1, 1, 1), I(2, 0, 0), I(0, 0, 0), P(2, 0, 0), P(0, 0, 0),
     {{I(0, 0, 0), 0.5}, {I(1, 0, 0), 1}, {I(2, 0, 0), 0.5}}, I(0, 0, 0), I(2, 0, 0)},
    {"anisotropic diagonal in a plane", Spacing(1, 3, 1), I(0, 1, 0), I(0, 0, 0), P(0, 0.75, 0), P(0, 0.25, 0),
     {{I(0, 0, 0), 0.75}, {I(0, 1, 0), 0.75}}, I(0, 0, 0), I(0, 1, 0)},
    // The end on the border rounds up to the next voxel, which the segment
    // only touches: its whole length stays in the voxel it lies in.
    {"ends on a voxel border", Spacing(2, 2, 2), I(2, 0, 0), I(3, 0, 0), P(2, 0, 0), P(2.5, 0, 0),
     {{I(2, 0, 0), 1}, {I(3, 0, 0), 0}}, I(2, 0, 0), I(3, 0, 0)},
    {"starts on a voxel border", Spacing(2, 2, 2), I(3, 0, 0), I(3, 0, 0), P(2.5, 0, 0), P(3, 0, 0),
     {{I(3, 0, 0), 1}}, I(3, 0, 0), I(3, 0, 0)},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Copies, because the call changes the indices and the case itself is const.
    itk::Index<3> startIndex = c.startIndex, endIndex = c.endIndex;
    itk::ContinuousIndex<float, 3> start = c.start, end = c.end;
    const Pairs pairs = vorn::imv::IntersectImage(c.spacing, startIndex, endIndex, start, end);
    ASSERT_EQ(pairs.size(), c.expected.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
      EXPECT_EQ(pairs[i].first, c.expected[i].first) << i;
      EXPECT_NEAR(pairs[i].second, c.expected[i].second, 1e-6) << i;
    }
    EXPECT_EQ(startIndex, c.lowerAfter);
    EXPECT_EQ(endIndex, c.upperAfter);
    // Unlike the indices, the end points must not be changed, even for a backwards segment.
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(IntersectImage, LengthsOfRandomSegmentsSumToTheirWorldLength)
{
  const itk::Vector<double, 3> spacing = Spacing(0.7, 1.3, 2);
  // A fixed seed, so a failing segment can be met again by running the test once more.
  std::mt19937 random(20240517);
  std::uniform_real_distribution<double> position(-6, 6), step(-3, 3);
  for (int segment = 0; segment < 200; ++segment)
  {
    itk::ContinuousIndex<float, 3> start = P(position(random), position(random), position(random));
    itk::ContinuousIndex<float, 3> end = P(start[0] + step(random), start[1] + step(random), start[2] + step(random));
    itk::Index<3> startIndex = VoxelOf(start), endIndex = VoxelOf(end);

    double world = 0;
    // Taken from the stored float coordinates, not the random doubles, since those are what
    // IntersectImage receives.
    for (unsigned int k = 0; k < 3; ++k)
      world += std::pow((double(end[k]) - start[k]) * spacing[k], 2);
    world = std::sqrt(world);

    double sum = 0;
    // The call runs before the loop body, so startIndex and endIndex are already sorted and serve
    // as lower and upper bounds below.
    for (const auto &[voxel, length] : vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end))
    {
      for (unsigned int k = 0; k < 3; ++k)
      {
        EXPECT_GE(voxel[k], startIndex[k]);
        EXPECT_LE(voxel[k], endIndex[k]);
      }
      sum += length;
    }
    // The tolerance is relative, as the segments differ in length.
    EXPECT_NEAR(sum, world, 1e-4 * world) << "segment " << segment;
  }
}

namespace
{
  /** Every voxel of the box of the end voxels tested, x outermost: what a
   *  long segment's narrowed walk must give, piece for piece. */
  Pairs EveryVoxelOfTheBox(const itk::Vector<double, 3> &spacing,
                           const itk::Index<3> &low,
                           const itk::Index<3> &high,
                           const itk::ContinuousIndex<float, 3> &start,
                           const itk::ContinuousIndex<float, 3> &end)
  {
    // The reference result for the test below, with cost growing with the box's volume, so it
    // suits small boxes.
    Pairs pairs;
    const double p0[3] = {start[0], start[1], start[2]};
    const double p1[3] = {end[0], end[1], end[2]};
    auto worldLength = [&spacing](const double *a, const double *b)
    {
      double sum = 0;
      for (int k = 0; k < 3; ++k)
        sum += (b[k] - a[k]) * spacing[k] * ((b[k] - a[k]) * spacing[k]);
      return std::sqrt(sum);
    };
    // Set once a voxel has claimed a segment that neither enters nor leaves its box.
    bool once = false;
    itk::Index<3> v;
    for (v[0] = low[0]; v[0] <= high[0]; ++v[0])
      for (v[1] = low[1]; v[1] <= high[1]; ++v[1])
        for (v[2] = low[2]; v[2] <= high[2]; ++v[2])
        {
          // Lower and upper border per axis, in the order x, y, z.
          const double bounds[6] = {v[0] - 0.5, v[0] + 0.5, v[1] - 0.5, v[1] + 0.5, v[2] - 0.5, v[2] + 0.5};
          double t1, t2, x1[3], x2[3];
          int in, out;
          if (!vorn::imv::IntersectBoxWithLine(bounds, p0, p1, t1, t2, x1, x2, in, out))
            continue;
          // A negative number means that the segment has no crossing on that side. With neither,
          // the whole segment lies in this box; on a shared border two neighbours can both report
          // that, and counting it twice would double the length.
          if (in < 0 && out < 0)
          {
            if (once)
              continue;
            once = true;
          }
          // Where there is no crossing, the segment's own end point bounds the piece.
          pairs.emplace_back(v, worldLength(in >= 0 ? x1 : p0, out >= 0 ? x2 : p1));
        }
    return pairs;
  }
} // namespace

// Long segments (and those along a voxel border, where neighbours touch) are
// walked along their length; the voxels and lengths are those of testing every
// voxel of their box. A segment that is not a finite number (or lies beyond
// any grid) crosses nothing, and one of a million voxels is walked in its
// length, not its box's volume.
TEST(IntersectImage, LongSegmentsGiveTheVoxelsOfTheirWholeBox)
{
  const itk::Vector<double, 3> spacing = Spacing(0.7, 1.3, 2);
  std::mt19937 random(20251228);
  std::uniform_real_distribution<double> position(-6, 6), step(-14, 14);
  // The values 0 to 2 pick an axis to pin to a border, and 3 leaves the segment as it is. A start
  // of 1.2 becomes round(1.2) + 0.5 = 1.5 at both ends.
  std::uniform_int_distribution<int> border(0, 3);
  for (int segment = 0; segment < 300; ++segment)
  {
    itk::ContinuousIndex<float, 3> start = P(position(random), position(random), position(random));
    itk::ContinuousIndex<float, 3> end = P(start[0] + step(random), start[1] + step(random), start[2] + step(random));
    // Some run along a border or keep one coordinate.
    if (const int k = border(random); k < 3)
      start[k] = end[k] = std::round(start[k]) + 0.5f;
    itk::Index<3> startIndex = VoxelOf(start), endIndex = VoxelOf(end);
    // Sorted here because the search loops from low to high; IntersectImage gets the unsorted
    // indices and sorts them itself.
    itk::Index<3> low = startIndex, high = endIndex;
    for (unsigned int k = 0; k < 3; ++k)
      if (high[k] < low[k])
        std::swap(low[k], high[k]);
    const Pairs expected = EveryVoxelOfTheBox(spacing, low, high, start, end);
    const Pairs walked = vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end);
    // Stops the test on a size mismatch, since the loop reads both lists by the same position.
    ASSERT_EQ(walked.size(), expected.size()) << "segment " << segment;
    for (std::size_t i = 0; i < walked.size(); ++i)
    {
      EXPECT_EQ(walked[i].first, expected[i].first) << "segment " << segment << ", piece " << i;
      EXPECT_NEAR(walked[i].second, expected[i].second, 1e-12) << "segment " << segment << ", piece " << i;
    }
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto &far : {P(nan, 1, 1), P(1, inf, 1), P(1, 1, -inf), P(1, 1e30, 1)})
  {
    itk::ContinuousIndex<float, 3> start = P(0, 0, 0), end = far;
    // The smallest long makes an index box far too large to visit, so the answer has to come from
    // the points before any walk over the indices.
    itk::Index<3> startIndex = I(0, 0, 0), endIndex = I(std::numeric_limits<long>::min(), 1, 1);
    EXPECT_TRUE(vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end).empty());
  }

  // The index box holds about 10^18 voxels, so this finishes just when the work follows the
  // segment's length.
  itk::ContinuousIndex<float, 3> start = P(0, 0, 0), end = P(1e6, 1e6, 1e6);
  itk::Index<3> startIndex = I(0, 0, 0), endIndex = I(1000000, 1000000, 1000000);
  double sum = 0;
  for (const auto &piece : vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end))
    sum += piece.second;
  // The squared spacings are 0.49, 1.69 and 4, so the length is 1e6 x sqrt(6.18), about 2.486
  // million; an error of 1 is allowed for the sum over so many pieces.
  EXPECT_NEAR(sum, 1e6 * std::sqrt(0.49 + 1.69 + 4), 1);
}
