#include "itkTractDensityImageFilter.h"
#include "itkTractsToFiberEndingsImageFilter.h"
#include "itkTractsToRgbaImageFilter.h"
#include "vornFiberDerivedImagesTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorn::testing;

namespace
{
  using UIntImage = itk::Image<unsigned int, 3>;
  using EndingsFilter = itk::TractsToFiberEndingsImageFilter<UIntImage>;
  using RgbaFilter = itk::TractsToRgbaImageFilter<itk::Image<itk::RGBAPixel<unsigned char>, 3>>;
  using DensityFilter = itk::TractDensityImageFilter<itk::Image<float, 3>>;

  template <typename TFilter>
  typename TFilter::OutputImageType::Pointer RunFilter(vorn::FiberBundle *bundle, float factor)
  {
    auto filter = TFilter::New();
    filter->SetFiberBundle(bundle);
    filter->SetUpsamplingFactor(factor);
    filter->Update();
    return filter->GetOutput();
  }
} // namespace

// The bundle-derived grids: the density image rounds up and centres its first
// voxel half a voxel inside the box; endings and colour images truncate and
// start on the box corner.
TEST(TractogramImageGrids, BundleGridRoundingDiffersBetweenFilters)
{
  auto bundle = MakeBundle({{{1, 2, 3}, {11.5, 5, 7}}}); // extent 10.5 x 3 x 4 from (1, 2, 3)
  struct Case
  {
    const char *filter;
    float factor;
    std::array<unsigned int, 3> size;
    double shift; // of the origin beyond the box corner, per axis
  };
  const Case cases[] = {
      {"density", 1.0f, {11, 3, 4}, 0.5},
      {"density", 2.0f, {21, 6, 8}, 0.25},
      {"endings", 1.0f, {10, 3, 4}, 0.0},
      {"endings", 2.0f, {21, 6, 8}, 0.0},
      {"rgba", 1.0f, {10, 3, 4}, 0.0},
      {"rgba", 2.0f, {21, 6, 8}, 0.0},
  };
  for (const Case &c : cases)
  {
    itk::ImageBase<3>::Pointer out;
    const std::string name = c.filter;
    if (name == "density")
      out = RunFilter<DensityFilter>(bundle, c.factor).GetPointer();
    else if (name == "endings")
      out = RunFilter<EndingsFilter>(bundle, c.factor).GetPointer();
    else
      out = RunFilter<RgbaFilter>(bundle, c.factor).GetPointer();
    const double corner[3] = {1, 2, 3};
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(out->GetLargestPossibleRegion().GetSize(d), c.size[d]) << name << " f=" << c.factor << " axis " << d;
      EXPECT_NEAR(out->GetOrigin()[d], corner[d] + c.shift, 1e-6) << name << " f=" << c.factor;
      EXPECT_NEAR(out->GetSpacing()[d], 1.0 / c.factor, 1e-12);
    }
  }
}

TEST(TractogramImageGrids, FiltersRefuseMissingBundleAndBadFactors)
{
  auto bundle = MakeBundle({{{0, 0, 0}, {3, 4, 5}}});
  auto endings = EndingsFilter::New();
  auto rgba = RgbaFilter::New();
  EXPECT_THROW(endings->Update(), itk::ExceptionObject);
  EXPECT_THROW(rgba->Update(), itk::ExceptionObject);
  endings->SetFiberBundle(bundle);
  rgba->SetFiberBundle(bundle);
  for (float factor : {0.0f, -2.0f, std::numeric_limits<float>::infinity()})
  {
    endings->SetUpsamplingFactor(factor);
    rgba->SetUpsamplingFactor(factor);
    EXPECT_THROW(endings->Update(), itk::ExceptionObject) << factor;
    EXPECT_THROW(rgba->Update(), itk::ExceptionObject) << factor;
  }
  // A factor so small that an axis gets no voxel.
  endings->SetUpsamplingFactor(0.1f);
  EXPECT_THROW(endings->Update(), itk::ExceptionObject);
}

TEST(TractsToFiberEndingsImageFilter, CountsFirstAndLastPointsOnly)
{
  // One-point fiber at (1,1,1), a fiber from (1,1,1) through (2,2,2) to (3,1,1),
  // and a fiber whose ends share voxel (4,3,3).
  auto bundle = MakeBundle({{{1, 1, 1}},
                            {{1, 1, 1}, {2, 2, 2}, {3, 1, 1}},
                            {{4.1, 3.1, 3.1}, {0.2, 0.2, 0.2}, {3.9, 2.9, 2.9}},
                            {{0, 0, 0}, {5, 4, 4}}});
  auto reference = MakeGrid<UIntImage>(6, 5, 5);
  auto filter = EndingsFilter::New();
  filter->SetFiberBundle(bundle);
  filter->SetReferenceImage(reference);
  filter->SetUseImageGeometry(true);
  filter->Update();
  const UIntImage *out = filter->GetOutput();
  EXPECT_EQ(out->GetPixel({{1, 1, 1}}), 2u); // the one-point fiber once, the second fiber's start
  EXPECT_EQ(out->GetPixel({{3, 1, 1}}), 1u);
  EXPECT_EQ(out->GetPixel({{2, 2, 2}}), 0u); // interior points never count
  EXPECT_EQ(out->GetPixel({{4, 3, 3}}), 2u);
  EXPECT_EQ(Sum(out), 7.0);

  filter->SetBinaryOutput(true);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput()), (std::vector<double>{0, 1}));
  EXPECT_EQ(Sum(filter->GetOutput()), 5.0);

  // Counts inverted in 32-bit arithmetic: 0 -> 1, 1 -> 0, 2 -> 2^32 - 1.
  filter->SetBinaryOutput(false);
  filter->SetInvertImage(true);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetPixel({{2, 2, 2}}), 1u);
  EXPECT_EQ(filter->GetOutput()->GetPixel({{3, 1, 1}}), 0u);
  EXPECT_EQ(filter->GetOutput()->GetPixel({{4, 3, 3}}), 4294967295u);
}

TEST(TractsToFiberEndingsImageFilter, EmptyBundleGivesZerosOrOnesInverted)
{
  auto filter = EndingsFilter::New();
  filter->SetFiberBundle(vorn::FiberBundle::New());
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput()), (std::vector<double>{0}));
  filter->SetInvertImage(true);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput()), (std::vector<double>{1}));
}

TEST(TractsToRgbaImageFilter, StraightFibersAreRedWithAlphaByLength)
{
  // Along +x through voxels 1..4 at y = z = 1 (points inside voxels), and
  // the same path along -x: the colours do not depend on the sense.
  for (const Fiber &fiber : {Fiber{{0.8, 1, 1}, {4.3, 1, 1}}, Fiber{{4.3, 1, 1}, {0.8, 1, 1}}})
  {
    auto filter = RgbaFilter::New();
    filter->SetFiberBundle(MakeBundle({fiber}));
    auto reference = MakeGrid<itk::Image<unsigned char, 3>>(6, 3, 3);
    filter->SetReferenceImage(reference);
    filter->SetUseImageGeometry(true);
    filter->Update();
    const auto *out = filter->GetOutput();
    const unsigned char alpha[] = {0, 178, 255, 255, 204, 0}; // 0.7, 1, 1, 0.8 mm inside
    for (int x = 0; x < 6; ++x)
    {
      const auto pixel = out->GetPixel({{x, 1, 1}});
      EXPECT_EQ(pixel[0], x >= 1 && x <= 4 ? 255 : 0) << x;
      EXPECT_EQ(pixel[1], 0);
      EXPECT_EQ(pixel[2], 0);
      EXPECT_EQ(pixel[3], alpha[x]) << x;
    }
  }
}

TEST(TractsToRgbaImageFilter, DiagonalAndCrossingFibers)
{
  auto reference = MakeGrid<itk::Image<unsigned char, 3>>(5, 5, 5);
  auto filter = RgbaFilter::New();
  // A diagonal in x-y through (1,1,3)..(3,3,3), and an x and a z fiber crossing in voxel (2,2,1).
  filter->SetFiberBundle(
      MakeBundle({{{1.1, 1.1, 3}, {2.9, 2.9, 3}}, {{1.2, 2, 1}, {2.8, 2, 1}}, {{2, 2, 0.1}, {2, 2, 1.9}}}));
  filter->SetReferenceImage(reference);
  filter->SetUseImageGeometry(true);
  filter->Update();
  const auto diagonal = filter->GetOutput()->GetPixel({{2, 2, 3}});
  EXPECT_EQ(diagonal[0], diagonal[1]);
  EXPECT_GT(diagonal[0], 0);
  EXPECT_EQ(diagonal[2], 0);
  const auto crossing = filter->GetOutput()->GetPixel({{2, 2, 1}});
  EXPECT_EQ(crossing[0], 255);
  EXPECT_EQ(crossing[1], 0);
  EXPECT_EQ(crossing[2], 255);
  EXPECT_EQ(crossing[3], 255); // the most fiber length: 1 mm of each
}

TEST(TractsToRgbaImageFilter, TheLargestValuesBecome255)
{
  // Short pieces whose scaled lengths do not fit single precision exactly.
  for (double length : {0.1234, 0.3141, 0.2718, 0.4142, 0.1732, 0.0577, 0.6931})
  {
    auto filter = RgbaFilter::New();
    filter->SetFiberBundle(MakeBundle({{{0.6, 1, 1}, {0.6 + length, 1.0 + length / 3, 1}}}));
    filter->SetReferenceImage(MakeGrid<itk::Image<unsigned char, 3>>(3, 3, 3));
    filter->SetUseImageGeometry(true);
    filter->Update();
    const auto pixel = filter->GetOutput()->GetPixel({{1, 1, 1}});
    EXPECT_EQ(pixel[0], 255) << length;
    EXPECT_EQ(pixel[3], 255) << length;
  }
}
