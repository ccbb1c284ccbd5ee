#include "vornDiffusionImageHelperFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
  using Pairs = std::vector<std::pair<itk::Index<3>, double>>;

  itk::Index<3> I(long x, long y, long z) { return {{x, y, z}}; }

  template <typename T>
  T Triple(double x, double y, double z)
  {
    T t;
    t[0] = x;
    t[1] = y;
    t[2] = z;
    return t;
  }

  itk::ContinuousIndex<float, 3> P(double x, double y, double z) { return Triple<itk::ContinuousIndex<float, 3>>(x, y, z); }

  itk::Vector<double, 3> Spacing(double x, double y, double z) { return Triple<itk::Vector<double, 3>>(x, y, z); }

  /** The voxel whose box (k - 0.5 to k + 0.5) holds the point. */
  itk::Index<3> VoxelOf(const itk::ContinuousIndex<float, 3> &p)
  {
    itk::Index<3> index;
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
    itk::Index<3> lowerAfter, upperAfter;
  };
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
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(IntersectImage, LengthsOfRandomSegmentsSumToTheirWorldLength)
{
  const itk::Vector<double, 3> spacing = Spacing(0.7, 1.3, 2);
  std::mt19937 random(20240517);
  std::uniform_real_distribution<double> position(-6, 6), step(-3, 3);
  for (int segment = 0; segment < 200; ++segment)
  {
    itk::ContinuousIndex<float, 3> start = P(position(random), position(random), position(random));
    itk::ContinuousIndex<float, 3> end = P(start[0] + step(random), start[1] + step(random), start[2] + step(random));
    itk::Index<3> startIndex = VoxelOf(start), endIndex = VoxelOf(end);

    double world = 0;
    for (unsigned int k = 0; k < 3; ++k)
      world += std::pow((double(end[k]) - start[k]) * spacing[k], 2);
    world = std::sqrt(world);

    double sum = 0;
    for (const auto &[voxel, length] : vorn::imv::IntersectImage(spacing, startIndex, endIndex, start, end))
    {
      for (unsigned int k = 0; k < 3; ++k)
      {
        EXPECT_GE(voxel[k], startIndex[k]);
        EXPECT_LE(voxel[k], endIndex[k]);
      }
      sum += length;
    }
    EXPECT_NEAR(sum, world, 1e-4 * world) << "segment " << segment;
  }
}
