/*
 * Checks the operations that return part of a bundle: filtering by weight, cutting at a mask and
 * random subsampling. Each leaves its source in place and returns a new bundle whose fibers keep
 * their weights. The tests make this visible with distinct weights and with a marked header that
 * has to turn up in the result. Inputs that select nothing or make no sense are covered too.
 */
#include "vornFiberBundleOperationsTestHelpers.h"

#include "vornException.h"

#include <itkImage.h>

#include <cstring>

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  using MaskType = itk::Image<unsigned char, 3>;

  /** A 10 x 10 x 10 mask of 1 mm voxels at the origin, non-zero where inside(x) holds. */
  MaskType::Pointer Mask(std::function<bool(int x)> inside)
  {
    // A new image has its origin at 0 and a spacing of 1, so a coordinate in mm equals the voxel
    // index. Allocate does not clear the pixels, which is why the loops write every one.
    auto mask = MaskType::New();
    MaskType::SizeType size;
    size.Fill(10);
    mask->SetRegions(size);
    mask->Allocate();
    for (int z = 0; z < 10; ++z)
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
          mask->SetPixel({{x, y, z}}, inside(x) ? 1 : 0);
    return mask;
  }

  // Fiber i lies at y = i and has weight i, so a fiber whose weight got mixed up in a selection
  // can be recognised from its points.
  FiberBundle::Pointer Numbered(int count)
  {
    std::vector<Fiber> fibers;
    for (int i = 0; i < count; ++i)
      fibers.push_back(Line({0, double(i), 0}, {double(1 + i % 4), double(i), 1}));
    auto bundle = MakeBundle(fibers);
    for (int i = 0; i < count; ++i)
      bundle->SetFiberWeight(i, float(i));
    return bundle;
  }

  /** The header with a marker, so that a copy can be told from a derived one. */
  void MarkHeader(FiberBundle *bundle)
  {
    auto header = bundle->GetTrackVisHeader();
    header.dim[0] = 77;
    bundle->SetTrackVisHeader(header);
  }
} // namespace

TEST(FiberBundleSubsets, FilterByWeightsKeepsWeightsAndHeader)
{
  auto bundle = MakeBundle({Line({0, 0, 0}, {1, 0, 0}), Line({0, 1, 0}, {1, 1, 0}), Line({0, 2, 0}, {0, 2, 1})});
  SetWeights(bundle, {0.2f, 0.5f, 0.8f});
  bundle->SetFiberColors(5, 5, 5);
  MarkHeader(bundle);
  // The threshold is strict: the fiber with weight exactly 0.5 is not above it and turns up in the
  // inverted result below.
  auto above = bundle->FilterByWeights(0.5f, false);
  EXPECT_EQ(FibersOf(above), (std::vector<Fiber>{FibersOf(bundle)[2]}));
  EXPECT_EQ(WeightsOf(above), (std::vector<float>{0.8f}));
  EXPECT_EQ(above->GetTrackVisHeader().dim[0], 77);
  EXPECT_EQ(ColorsOf(above), OrientationColorsOf(above));
  auto rest = bundle->FilterByWeights(0.5f, true);
  EXPECT_EQ(WeightsOf(rest), (std::vector<float>{0.2f, 0.5f}));
  EXPECT_EQ(bundle->GetNumFibers(), 3u) << "the source stays";
}

// Fibers are cut at the mask border into runs of at least two points, each
// with the weight of its fiber; a point is in the voxel its rounded index names.
TEST(FiberBundleSubsets, RemoveFibersOutsideCutsAtTheMaskBorder)
{
  auto bundle = MakeBundle({Line({0, 5, 5}, {9, 5, 5}, 9),   // out and back in
                            Line({3, 2, 2}, {5, 2, 2}, 2),   // touches in one point
                            Line({20, 5, 5}, {30, 5, 5}, 2), // beyond the image
                            {{0, 1, 1}}});
  SetWeights(bundle, {2, 3, 4, 5});
  MarkHeader(bundle);
  // Voxels 4 and 5 are the gap. The first fiber splits into x = 0 to 3, 4 to 5 and 6 to 9. The
  // second has only x = 3 inside, a run of one point that is dropped, and 4 to 5 outside.
  auto mask = Mask([](int x) { return x <= 3 || x >= 6; });

  auto inside = bundle->RemoveFibersOutside(mask, false);
  ASSERT_TRUE(inside);
  const auto pieces = FibersOf(inside);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], Line({0, 5, 5}, {3, 5, 5}, 3));
  EXPECT_EQ(pieces[1], Line({6, 5, 5}, {9, 5, 5}, 3));
  EXPECT_EQ(WeightsOf(inside), (std::vector<float>{2, 2}));
  EXPECT_EQ(inside->GetTrackVisHeader().dim[0], 77);

  auto outside = bundle->RemoveFibersOutside(mask, true);
  ASSERT_TRUE(outside);
  // Points beyond the image count as outside, so the third fiber is kept whole. The one-point
  // fiber appears in neither result.
  EXPECT_EQ(FibersOf(outside), (std::vector<Fiber>{Line({4, 5, 5}, {5, 5, 5}), Line({4, 2, 2}, {5, 2, 2}),
                                                   Line({20, 5, 5}, {30, 5, 5}, 2)}));
  EXPECT_EQ(WeightsOf(outside), (std::vector<float>{2, 3, 4}));

  // Halves round up: x = -0.5 lies in voxel 0, x = 3.5 in voxel 4.
  auto halves = MakeBundle({{{-0.5, 1, 1}, {1, 1, 1}, {3.5, 1, 1}}});
  auto cut = halves->RemoveFibersOutside(Mask([](int x) { return x <= 3; }));
  ASSERT_TRUE(cut);
  EXPECT_EQ(FibersOf(cut), (std::vector<Fiber>{{{-0.5, 1, 1}, {1, 1, 1}}}));
}

TEST(FiberBundleSubsets, RemoveFibersOutsideWithoutResult)
{
  auto bundle = MakeBundle({Line({0, 5, 5}, {9, 5, 5}, 9), {{1, 1, 1}}});
  auto zeros = Mask([](int) { return false; });
  // When nothing is left the result is null, not an empty bundle, so callers have to test it
  // before use.
  EXPECT_FALSE(bundle->RemoveFibersOutside(zeros, false));
  auto all = bundle->RemoveFibersOutside(zeros, true);
  ASSERT_TRUE(all);
  EXPECT_EQ(FibersOf(all), (std::vector<Fiber>{FibersOf(bundle)[0]})) << "one-point fibers yield nothing";

  CapturingLogBackend log;
  EXPECT_FALSE(bundle->RemoveFibersOutside(nullptr, false));
  EXPECT_EQ(CountRecords(log, vorn::Info, "No mask image given"), 1u);
}

TEST(FiberBundleSubsets, SubsampleIsReproducibleWithoutRandomSeed)
{
  auto bundle = Numbered(100);
  MarkHeader(bundle);
  CapturingLogBackend log;
  // Without a random seed two calls pick the same fibers in the same order. Half of 100 gives the
  // 50 named in the log.
  auto first = bundle->SubsampleFibers(0.5f, false);
  auto second = bundle->SubsampleFibers(0.5f, false);
  EXPECT_EQ(CountRecords(log, vorn::Info, "Subsampling fibers with factor 0.5(50/100)"), 2u);
  EXPECT_EQ(first->GetNumFibers(), 50u);
  EXPECT_EQ(FibersOf(first), FibersOf(second));
  EXPECT_EQ(WeightsOf(first), WeightsOf(second));
  EXPECT_EQ(first->GetTrackVisHeader().dim[0], 77);
  // Each fiber keeps its own weight (the weight is the fiber's y).
  const auto fibers = FibersOf(first);
  const auto weights = WeightsOf(first);
  for (std::size_t k = 0; k < fibers.size(); ++k)
    EXPECT_EQ(weights[k], float(fibers[k][0][1]));

  // Factor 1 returns every fiber but in shuffled order, so the weights match the source only after
  // sorting.
  auto all = bundle->SubsampleFibers(1, false);
  auto sorted = WeightsOf(all);
  EXPECT_NE(sorted, WeightsOf(bundle)) << "shuffled";
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, WeightsOf(bundle));
  EXPECT_EQ(bundle->SubsampleFibers(0, false)->GetNumFibers(), 0u);
  // With a random seed, equal weights would need both draws to pick the same fibers in the same
  // order.
  EXPECT_NE(WeightsOf(bundle->SubsampleFibers(0.5f, true)), WeightsOf(bundle->SubsampleFibers(0.5f, true)));
  EXPECT_EQ(Numbered(3)->SubsampleFibers(0.5f, false)->GetNumFibers(), 2u) << "1.5 rounds up";
}

TEST(FiberBundleSubsets, SubsampleRefusesFactorsOutsideTheBundle)
{
  auto bundle = Numbered(3);
  // NaN fails every comparison, so the range check has to refuse it explicitly or by demanding
  // that the factor lies inside the range.
  for (const float factor : {1.5f, -1.0f, -0.1f, std::nanf("")})
  {
    CapturingLogBackend log;
    try
    {
      bundle->SubsampleFibers(factor, false);
      ADD_FAILURE() << factor;
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.what()).find("Subsampling factor must lie between 0 and 1"), std::string::npos);
    }
    // The refusal comes before the message that announces the subsampling.
    EXPECT_EQ(CountRecords(log, vorn::Info, "Subsampling"), 0u);
  }
  EXPECT_EQ(bundle->GetNumFibers(), 3u);
}
