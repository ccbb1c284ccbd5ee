/*
 * Checks a generated field map against closed forms: a ramp that is linear in the voxel index,
 * plus Gaussian sources placed in world coordinates. Map() configures a new filter on a fixed
 * grid, splits the source records into the three parallel lists the filter takes, runs it and
 * returns the image, from which At() reads single voxels. Tests of repeated runs, modification
 * times, short lists or a rotated grid drive a filter directly. Each filter that is run gets its
 * direction matrix and region before Update().
 */
#include "itkFieldmapGeneratorFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
  using Image = itk::Image<double, 3>;
  using Filter = itk::FieldmapGeneratorFilter<Image>;

  // One source as the test cases write it. The filter takes positions, heights and variances as
  // separate lists matched by index, so Map() pushes to all three in the same pass to keep them
  // aligned.
  struct Source
  {
    vorn::Point<double, 3> position;
    double height;
    double variance;
  };

  /** A map of 6 x 8 x 10 voxels, spacing 2, identity direction, origin 0. */
  Image::Pointer Map(vnl_vector_fixed<double, 3> gradient,
                     vnl_vector_fixed<double, 3> offset,
                     const std::vector<Source> &sources,
                     unsigned int workUnits = 0)
  {
    auto filter = Filter::New();
    Filter::SpacingType spacing;
    spacing.Fill(2);
    filter->SetSpacing(spacing);
    filter->SetOrigin(Filter::OriginType());
    Filter::MatrixType direction;
    direction.SetIdentity();
    filter->SetDirectionMatrix(direction);
    Filter::RegionType region;
    Filter::RegionType::SizeType size = {{6, 8, 10}};
    region.SetSize(size);
    filter->SetImageRegion(region);
    filter->SetGradient(gradient);
    filter->SetOffset(offset);
    std::vector<vorn::Point<double, 3>> positions;
    std::vector<double> heights, variances;
    for (const Source &s : sources)
    {
      positions.push_back(s.position);
      heights.push_back(s.height);
      variances.push_back(s.variance);
    }
    filter->SetWorldPositions(positions);
    filter->SetHeights(heights);
    filter->SetVariances(variances);
    // Zero leaves the filter's own number of work units in place; the comparison of serial and
    // parallel runs passes 1 and 7.
    if (workUnits > 0)
      filter->SetNumberOfWorkUnits(workUnits);
    filter->Update();
    return filter->GetOutput();
  }

  double At(const Image::Pointer &image, long x, long y, long z)
  {
    return image->GetPixel({{x, y, z}});
  }

  vorn::Point<double, 3> P(double x, double y, double z)
  {
    vorn::Point<double, 3> p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  const vnl_vector_fixed<double, 3> Zero(0.0, 0.0, 0.0);
} // namespace

TEST(FieldmapGeneratorFilter, LinearPartIsInVoxelIndexWithOneOffsetPerAxis)
{
  const Image::Pointer ramp = Map(vnl_vector_fixed<double, 3>(1, 0, 0), vnl_vector_fixed<double, 3>(0.5, 0.5, 0.5), {});
  // The offset is added once per axis: 1 * 3 + 3 * 0.5 = 4.5. The spacing of 2 does not enter,
  // since a ramp in millimetres would give 6 + 1.5.
  EXPECT_DOUBLE_EQ(At(ramp, 3, 7, 9), 4.5);
  EXPECT_DOUBLE_EQ(At(ramp, 0, 0, 0), 1.5);
  const Image::Pointer plane = Map(vnl_vector_fixed<double, 3>(0.5, -1, 2), vnl_vector_fixed<double, 3>(1, 1, 1), {});
  EXPECT_DOUBLE_EQ(At(plane, 2, 3, 4), 0.5 * 2 - 3 + 2 * 4 + 3);
  const Image::Pointer zero = Map(Zero, Zero, {});
  for (double v : std::vector<double>(zero->GetBufferPointer(), zero->GetBufferPointer() + 6 * 8 * 10))
    ASSERT_EQ(v, 0.0);
}

TEST(FieldmapGeneratorFilter, GaussianSourcesInWorldCoordinates)
{
  struct Case
  {
    const char *what;
    std::vector<Source> sources;
    long x, y, z;
    double expected;
  };
  // A source adds height * exp(-d^2 / (2 * variance)), with d in millimetres. The source at x = 4
  // lies on voxel 2 because the spacing is 2; one voxel further d is 2, so variance 2 gives exp(-4
  // / 4) and variance 4 gives exp(-4 / 8).
  const Case cases[] = {
      {"at the source", {{P(4, 0, 0), 100, 2}}, 2, 0, 0, 100},
      {"2 mm along x", {{P(4, 0, 0), 100, 2}}, 3, 0, 0, 100 * std::exp(-1.0)},
      {"2 mm along y", {{P(4, 0, 0), 100, 2}}, 2, 1, 0, 100 * std::exp(-1.0)},
      {"variance 4 at 2 mm", {{P(4, 0, 0), 100, 4}}, 3, 0, 0, 100 * std::exp(-0.5)},
      {"two sources at one place add up", {{P(4, 0, 0), 100, 2}, {P(4, 0, 0), 30, 2}}, 2, 0, 0, 130},
      {"a source outside the image reaches in", {{P(-2, 0, 0), 100, 2}}, 0, 0, 0, 100 * std::exp(-1.0)},
      {"a source of variance 0 adds nothing where it stands", {{P(4, 0, 0), 100, 0}}, 2, 0, 0, 0},
      {"nor elsewhere", {{P(4, 0, 0), 100, 0}}, 3, 0, 0, 0},
      {"nor does a negative variance", {{P(4, 0, 0), 100, -2}}, 2, 0, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(At(Map(Zero, Zero, c.sources), c.x, c.y, c.z), c.expected, 1e-9) << c.what;
}

TEST(FieldmapGeneratorFilter, EveryRunMakesANewImageAndWorkUnitsDoNotChangeIt)
{
  auto filter = Filter::New();
  Filter::RegionType region;
  Filter::RegionType::SizeType size = {{3, 3, 3}};
  region.SetSize(size);
  Filter::MatrixType direction;
  direction.SetIdentity();
  filter->SetDirectionMatrix(direction);
  filter->SetImageRegion(region);
  filter->SetOffset(vnl_vector_fixed<double, 3>(1, 0, 0));
  filter->Update();
  // This smart pointer keeps the first image alive through the second run. Its value of 1 is
  // checked afterwards, which would fail if the filter wrote into the same buffer again.
  const Image::Pointer first = filter->GetOutput();
  filter->SetOffset(vnl_vector_fixed<double, 3>(2, 0, 0)); // no Modified(): the next setter brings it
  Filter::SpacingType spacing;
  spacing.Fill(3);
  filter->SetSpacing(spacing);
  filter->Update();
  EXPECT_NE(filter->GetOutput(), first.GetPointer());
  EXPECT_EQ(At(first, 1, 1, 1), 1.0);
  // The new offset of 2 shows that the second run used it, although the changed spacing was what
  // triggered that run.
  EXPECT_EQ(At(filter->GetOutput(), 1, 1, 1), 2.0);
  EXPECT_EQ(filter->GetOutput()->GetSpacing()[0], 3.0);

  const std::vector<Source> sources = {{P(3, 5, 7), 50, 9}, {P(9, 1, 2), -20, 4}};
  const vnl_vector_fixed<double, 3> gradient(0.25, -0.5, 0.125);
  const Image::Pointer serial = Map(gradient, Zero, sources, 1);
  const Image::Pointer parallel = Map(gradient, Zero, sources, 7);
  // Exact equality is intended: each voxel's sum must not depend on how the region is split among
  // the work units.
  for (std::size_t i = 0; i < 6 * 8 * 10; ++i)
    ASSERT_EQ(serial->GetBufferPointer()[i], parallel->GetBufferPointer()[i]) << i;
}

TEST(FieldmapGeneratorFilter, SettersMarkTheFilterModifiedOnlyOnAChange)
{
  auto filter = Filter::New();
  Filter::SpacingType spacing;
  spacing.Fill(2);
  filter->SetSpacing(spacing);
  const auto time = filter->GetMTime();
  filter->SetSpacing(spacing);
  // A zero origin, an all-zero direction and an empty region are taken as the filter's starting
  // values, so passing them counts as no change.
  filter->SetOrigin(Filter::OriginType());
  Filter::MatrixType zeros;
  zeros.Fill(0);
  filter->SetDirectionMatrix(zeros);
  filter->SetImageRegion(Filter::RegionType());
  // The heights do not move the modification time, even though the list is new. A caller that
  // changes just the source lists has to call Modified() to get another run.
  filter->SetHeights({1});
  EXPECT_EQ(filter->GetMTime(), time);
  Filter::MatrixType direction;
  direction.SetIdentity();
  filter->SetDirectionMatrix(direction);
  EXPECT_GT(filter->GetMTime(), time);
}

TEST(FieldmapGeneratorFilter, SourceListsShorterThanThePositionsFailBeforeTheRun)
{
  auto filter = Filter::New();
  Filter::MatrixType direction;
  direction.SetIdentity();
  filter->SetDirectionMatrix(direction);
  Filter::RegionType region;
  Filter::RegionType::SizeType size = {{2, 2, 2}};
  region.SetSize(size);
  filter->SetImageRegion(region);
  filter->SetWorldPositions({P(0, 0, 0), P(1, 1, 1)});
  filter->SetHeights({1, 2});
  filter->SetVariances({1});
  // Two positions with one variance must give an exception, not a read past the end of the shorter
  // list.
  EXPECT_THROW(filter->Update(), std::out_of_range);
  filter->SetVariances({1, 1, 5}); // longer lists are fine: the surplus is not read
  // Needed because the source lists do not mark the filter as modified by themselves.
  filter->Modified();
  EXPECT_NO_THROW(filter->Update());
}

TEST(FieldmapGeneratorFilter, SourcesSitInWorldCoordinatesOfARotatedShiftedGrid)
{
  // Index axis 0 runs along world y, axis 1 along -x; the origin is shifted.
  auto filter = Filter::New();
  Filter::SpacingType spacing;
  spacing[0] = 2;
  spacing[1] = 1;
  spacing[2] = 3;
  filter->SetSpacing(spacing);
  filter->SetOrigin(P(10, -5, 7));
  Filter::MatrixType direction;
  direction.Fill(0);
  // Column j of the matrix is the world direction of index axis j, so entry [1][0] sends axis 0
  // along world y and entry [0][1] = -1 sends axis 1 along world -x.
  direction[1][0] = 1;
  direction[0][1] = -1;
  direction[2][2] = 1;
  filter->SetDirectionMatrix(direction);
  Filter::RegionType region;
  Filter::RegionType::SizeType size = {{5, 5, 3}};
  region.SetSize(size);
  filter->SetImageRegion(region);
  // Voxel (3, 2, 1) lies at (10 - 2, -5 + 6, 7 + 3) = (8, 1, 10).
  filter->SetWorldPositions({P(8, 1, 10)});
  filter->SetHeights({50});
  filter->SetVariances({1});
  filter->Update();
  const Image::Pointer map = filter->GetOutput();
  EXPECT_NEAR(50.0, At(map, 3, 2, 1), 1e-9);
  // One step on axis 0 is 2 mm, so with variance 1 the exponent is -4 / 2 = -2. One step on axis 1
  // is 1 mm and gives -1 / 2.
  EXPECT_NEAR(50.0 * std::exp(-2.0), At(map, 4, 2, 1), 1e-9); // 2 mm along world y
  EXPECT_NEAR(50.0 * std::exp(-0.5), At(map, 3, 3, 1), 1e-9); // 1 mm along world -x
  for (std::size_t i = 0; i < 5 * 5 * 3; ++i)
    ASSERT_TRUE(std::isfinite(map->GetBufferPointer()[i]));
}
