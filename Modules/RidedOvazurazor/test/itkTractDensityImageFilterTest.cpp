/*
 * Runs the tract density filter on small hand-made bundles and compares its image, maximum density
 * and covered voxel count with values worked out by hand. Most tests pass a bundle and a reference
 * grid through OnGrid, choose mode and scaling, call Update and then read the output. Others leave
 * the reference out, so that the grid comes from the bundle itself. Several tests change a setting
 * on a filter that has already run, and so also check that the next Update computes afresh.
 */
#include "itkTractDensityImageFilter.h"
#include "vornFiberDerivedImagesTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;
  using ByteImage = itk::Image<unsigned char, 3>;
  using DensityFilter = itk::TractDensityImageFilter<FloatImage>;

  /** A fiber along x at y = z = 1 through voxel centres of a 10 x 3 x 3 grid,
   *  its points inside voxels (never on faces) and its ends outside the grid. */
  const Fiber AlongX{{-1.2, 1, 1}, {0.3, 1, 1}, {2.1, 1, 1}, {4.6, 1, 1}, {7.0, 1, 1}, {10.9, 1, 1}};

  DensityFilter::Pointer OnGrid(vorn::FiberBundle *bundle, FloatImage *reference)
  {
    auto filter = DensityFilter::New();
    filter->SetFiberBundle(bundle);
    filter->SetReferenceImage(reference);
    filter->SetUseImageGeometry(true);
    return filter;
  }

  // Sums the point-to-point distances. Testing i + 1 < size() rather than i < size() - 1 keeps an
  // empty fiber at length 0, because the unsigned size would otherwise wrap around.
  double Length(const Fiber &fiber)
  {
    double length = 0;
    for (std::size_t i = 0; i + 1 < fiber.size(); ++i)
      length += std::sqrt(std::pow(fiber[i + 1][0] - fiber[i][0], 2) + std::pow(fiber[i + 1][1] - fiber[i][1], 2) +
                          std::pow(fiber[i + 1][2] - fiber[i][2], 2));
    return length;
  }
} // namespace

TEST(TractDensityImageFilter, DensityOfAStraightFiberIsWeightTimesLengthPerVoxel)
{
  auto bundle = MakeBundle({AlongX});
  bundle->SetFiberWeights(2.5f);
  auto reference = MakeGrid<FloatImage>(10, 3, 3);
  auto filter = OnGrid(bundle, reference);
  filter->SetKeepAbsoluteValues(true);
  filter->Update();
  FloatImage *out = filter->GetOutput();

  for (int x = 0; x < 10; ++x)
    EXPECT_NEAR(out->GetPixel({{x, 1, 1}}), 2.5, 1e-5) << "voxel " << x;
  // The fiber is 12.1 mm long, but the grid spans -0.5 to 9.5 along x. The 0.7 mm before it and
  // the 1.4 mm after it are dropped, which leaves 10 mm x 2.5 = 25.
  EXPECT_NEAR(Sum(out), 25.0, 1e-4); // only the in-grid length counts
  EXPECT_NEAR(filter->GetMaxDensity(), 2.5, 1e-5);
  EXPECT_EQ(filter->GetCoveredVoxelCount(), 10u);
}

TEST(TractDensityImageFilter, SumOfAbsoluteDensityIsWeightTimesFiberLength)
{
  // All points lie within the 10 x 4 x 4 grid, which spans -0.5 to 3.5 along y and z, so the whole
  // length of this fiber counts.
  const Fiber oblique{{0.3, 0.2, 0.4}, {2.9, 1.1, 0.7}, {5.35, 2.6, 1.9}, {8.7, 3.1, 2.6}};
  auto bundle = MakeBundle({oblique, AlongX});
  // Only fiber 0 gets a new weight. AlongX keeps weight 1 and adds its 10 mm inside the grid, the
  // second term of the expected sum.
  bundle->SetFiberWeight(0, 0.75f);
  auto reference = MakeGrid<FloatImage>(10, 4, 4, 1.0);
  auto filter = OnGrid(bundle, reference);
  filter->SetKeepAbsoluteValues(true);
  filter->Update();
  EXPECT_NEAR(Sum(filter->GetOutput()), 0.75 * Length(oblique) + 10.0, 1e-4);
}

TEST(TractDensityImageFilter, ModesNormalisationAndInversion)
{
  auto bundle = MakeBundle({AlongX, {{0.2, 1.1, 0.9}, {3.3, 1.2, 1.1}}});
  // A weight other than 1 shows which modes ignore it: the binary values stay 0 and 1, and the
  // visitation counts stay whole numbers of pieces.
  bundle->SetFiberWeights(3.0f);
  auto reference = MakeGrid<FloatImage>(10, 3, 3);

  // Binary: 0/1 whatever KeepAbsoluteValues says, never normalised.
  auto binary = OnGrid(bundle, reference);
  binary->SetOutputMode(DensityFilter::BinaryEnvelope);
  binary->Update();
  EXPECT_EQ(Values(binary->GetOutput()), (std::vector<double>{0, 1}));
  EXPECT_EQ(binary->GetMaxDensity(), 1.0f);

  // Visitation count: voxel 0 holds a piece of two segments of the first fiber
  // and one of the second.
  auto visits = OnGrid(bundle, reference);
  visits->SetOutputMode(DensityFilter::VisitationCount);
  visits->SetKeepAbsoluteValues(true);
  visits->Update();
  EXPECT_EQ(visits->GetOutput()->GetPixel({{0, 1, 1}}), 3.0f);
  // Voxel 6 spans x = 5.5 to 6.5, where only the segment from 4.6 to 7.0 passes; the second fiber
  // ends at 3.3. The result is 1 and not 3, so the weight does not enter the count.
  EXPECT_EQ(visits->GetOutput()->GetPixel({{6, 1, 1}}), 1.0f);

  // Normalised density: largest voxel exactly 1; inverted: 1 - normalised.
  auto normalised = OnGrid(bundle, reference);
  normalised->Update();
  // An exact comparison is possible because the largest value is divided by itself.
  EXPECT_EQ(Max(normalised->GetOutput()), 1.0);
  auto inverted = OnGrid(bundle, reference);
  inverted->SetInvertImage(true);
  inverted->Update();
  for (int x = 0; x < 10; ++x)
    EXPECT_FLOAT_EQ(inverted->GetOutput()->GetPixel({{x, 1, 1}}),
                    1.0f - normalised->GetOutput()->GetPixel({{x, 1, 1}}));
  // No fiber enters this corner voxel, so its density is 0 and inversion makes it 1.
  EXPECT_EQ(inverted->GetOutput()->GetPixel({{0, 0, 0}}), 1.0f);
}

TEST(TractDensityImageFilter, SameBitsWhateverTheNumberOfWorkUnits)
{
  // More fibers than one batch of the voxel search, crossing each other in a
  // small grid with weights whose sums depend on their order.
  std::vector<Fiber> fibers;
  for (int i = 0; i < 5000; ++i)
  {
    // The angles only steer sines and cosines of amplitude 4 or less around 4.5, so the points
    // stay between 0.5 and 8.5, inside the grid.
    const double a = 0.37 * i, b = 0.11 * i;
    Fiber fiber;
    for (int k = 0; k < 12; ++k)
      fiber.push_back({4.5 + 4 * std::cos(a + 0.2 * k), 4.5 + 4 * std::sin(a + 0.15 * k), 4.5 + 3.9 * std::sin(b + 0.1 * k)});
    fibers.push_back(fiber);
  }
  auto bundle = MakeBundle(fibers);
  for (unsigned int i = 0; i < 5000; ++i)
    bundle->SetFiberWeight(i, 0.1f + 0.013f * static_cast<float>(i % 97));
  auto reference = MakeGrid<FloatImage>(10, 10, 10);

  std::vector<std::vector<float>> results;
  for (unsigned int units : {1u, 3u, 16u})
  {
    auto filter = OnGrid(bundle, reference);
    filter->SetKeepAbsoluteValues(true);
    // The number of work units has to be set before Update to affect the run.
    filter->GetMultiThreader()->SetNumberOfWorkUnits(units);
    filter->Update();
    const FloatImage *out = filter->GetOutput();
    // The pixels are copied because the filter, and the output it owns, go out of scope at the end
    // of each pass.
    results.emplace_back(out->GetBufferPointer(), out->GetBufferPointer() + out->GetPixelContainer()->Size());
  }
  // Guards the comparisons below, which three images of zeros would also pass.
  EXPECT_GT(*std::max_element(results[0].begin(), results[0].end()), 0.0f);
  // Compared without tolerance. Floating-point addition depends on order, so the filter must add
  // up the contributions in the same order however the work is split.
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

TEST(TractDensityImageFilter, EmptyBundleGivesZerosOrOnesInverted)
{
  auto bundle = vorn::FiberBundle::New();
  auto filter = DensityFilter::New();
  filter->SetFiberBundle(bundle);
  filter->Update();
  const auto size = filter->GetOutput()->GetLargestPossibleRegion().GetSize();
  EXPECT_EQ(size[0] * size[1] * size[2], 1u); // bounds 0..1 on every axis
  EXPECT_EQ(Values(filter->GetOutput()), (std::vector<double>{0}));
  EXPECT_EQ(filter->GetMaxDensity(), 0.0f);
  filter->SetInvertImage(true);
  filter->Update();
  EXPECT_EQ(Values(filter->GetOutput()), (std::vector<double>{1}));
}

TEST(TractDensityImageFilter, ReferenceGridIsRefinedByTheFactor)
{
  struct Case
  {
    unsigned int size;
    float factor;
    unsigned int expected;
  };
  // The size is truncated, not rounded: 5 x 1.5 = 7.5 gives 7 voxels.
  for (const Case &c : {Case{10, 2.0f, 20}, Case{5, 1.5f, 7}, Case{5, 1.0f, 5}})
  {
    auto reference = MakeGrid<FloatImage>(c.size, c.size, c.size, 2.0);
    FloatImage::PointType origin;
    origin[0] = -3;
    origin[1] = 4;
    origin[2] = 7.5;
    reference->SetOrigin(origin);
    // The fiber at y = z = 1 lies outside this grid, whose y range starts at 3. Only the geometry
    // is checked, and a run that covers no voxel must still finish.
    auto filter = OnGrid(MakeBundle({AlongX}), reference);
    filter->SetUpsamplingFactor(c.factor);
    filter->Update();
    const FloatImage *out = filter->GetOutput();
    for (unsigned int d = 0; d < 3; ++d)
    {
      EXPECT_EQ(out->GetLargestPossibleRegion().GetSize(d), c.expected) << c.size << " x " << c.factor;
      // The spacing follows the factor alone and is not stretched to make up for the truncated
      // size: 7 voxels of 1.333 mm cover 9.33 of the 10 mm.
      EXPECT_DOUBLE_EQ(out->GetSpacing()[d], 2.0 / c.factor);
      EXPECT_EQ(out->GetOrigin()[d], origin[d]);
    }
  }
}

TEST(TractDensityImageFilter, OutputModeChangeRunsAgainAndCountRestarts)
{
  auto bundle = MakeBundle({AlongX});
  auto filter = OnGrid(bundle, MakeGrid<FloatImage>(10, 3, 3));
  filter->SetKeepAbsoluteValues(true);
  filter->Update();
  EXPECT_NEAR(Max(filter->GetOutput()), 1.0, 1e-5);
  filter->SetOutputMode(DensityFilter::VisitationCount);
  filter->Update();
  // The inner points 0.3, 2.1, 4.6 and 7.0 fall in voxels 0, 2, 5 and 7, where one segment ends
  // and the next begins.
  EXPECT_EQ(Max(filter->GetOutput()), 2.0); // voxels holding a fiber point see two pieces
  // Still 10 after the second run; a counter carried over from the first would give 20.
  EXPECT_EQ(filter->GetCoveredVoxelCount(), 10u);
}

TEST(TractDensityImageFilter, ByteInstanceMakesBinaryEnvelope)
{
  auto reference = MakeGrid<ByteImage>(10, 3, 3);
  auto filter = itk::TractDensityImageFilter<ByteImage>::New();
  filter->SetFiberBundle(MakeBundle({AlongX}));
  filter->SetReferenceImage(reference);
  filter->SetUseImageGeometry(true);
  filter->SetOutputMode(itk::TractDensityImageFilter<ByteImage>::BinaryEnvelope);
  filter->Update();
  EXPECT_EQ(Sum(filter->GetOutput()), 10.0);
  EXPECT_EQ(filter->GetMaxDensity(), 1);
}

TEST(TractDensityImageFilter, RefusesRunsThatCannotMakeAnImage)
{
  auto flat = MakeBundle({{{0, 0, 0}, {5, 5, 0}}}); // no extent along z
  auto filter = DensityFilter::New();
  EXPECT_THROW(filter->Update(), itk::ExceptionObject); // no bundle
  // The second fiber gives the bundle an extent along all three axes. AlongX alone is flat in y
  // and z and would be refused whatever the factor, which would hide what the loop tests.
  filter->SetFiberBundle(MakeBundle({AlongX, {{0, 0, 0}, {3, 4, 5}}}));
  // NaN needs its own case because it compares false with everything, so a plain test for factor
  // <= 0 would let it pass.
  for (float factor : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
  {
    filter->SetUpsamplingFactor(factor);
    EXPECT_THROW(filter->Update(), itk::ExceptionObject) << factor;
  }
  // With a valid factor again, the flat bundle is the only reason left for the exception.
  filter->SetUpsamplingFactor(1);
  filter->SetFiberBundle(flat);
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
}
