/*
 * Joins and subtracts bundles built from five small named fibers and checks which fibers, weights
 * and colours the result has. Joining carries weights along in operand order, while subtraction
 * matches fibers by their end points in either direction. The source bundles get a uniform colour,
 * so that a result coloured anew by orientation can be told from a copy that kept its colours.
 */
#include "vornFiberBundleOperationsTestHelpers.h"

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  FiberBundle::Pointer Bundle(const std::vector<Fiber> &fibers, const std::vector<float> &weights)
  {
    auto bundle = MakeBundle(fibers);
    SetWeights(bundle, weights);
    bundle->SetFiberColors(1, 2, 3);
    return bundle;
  }

  const Fiber A = Line({0, 0, 0}, {1, 0, 0}, 2);
  const Fiber B = Line({0, 1, 0}, {0, 2, 0});
  const Fiber C = Line({0, 0, 1}, {0, 0, 3}, 3);
  const Fiber D = {{5, 5, 5}};
  const Fiber E = Line({1, 1, 1}, {2, 2, 2});

  Fiber Reversed(Fiber f)
  {
    std::reverse(f.begin(), f.end());
    return f;
  }

  // Moves both ends by d along each axis, so an offset of 0.0005 puts them about 0.00087 mm away.
  // The fiber needs at least two points, because front and back of a single point are the same and
  // would move twice.
  Fiber Shifted(Fiber f, double d)
  {
    for (Point *p : {&f.front(), &f.back()})
      for (double &c : *p)
        c += d;
    return f;
  }
} // namespace

TEST(FiberBundleSetOperations, JoinsCarryWeightsInOrder)
{
  auto first = Bundle({A, B, C}, {1, 2, 3});
  auto second = Bundle({D, E}, {4, 5});
  auto joined = first->AddBundle(second);
  ExpectFibersNear(FibersOf(joined), {A, B, C, D, E}, 1e-6);
  EXPECT_EQ(WeightsOf(joined), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ColorsOf(joined), OrientationColorsOf(joined));

  // The null entry is skipped, and a fiber that occurs twice is kept twice.
  auto all = first->AddBundles({second, nullptr, Bundle({A}, {6})});
  ExpectFibersNear(FibersOf(all), {A, B, C, D, E, A}, 1e-6);
  EXPECT_EQ(WeightsOf(all), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  auto alone = first->AddBundles({});
  EXPECT_EQ(FibersOf(alone), FibersOf(first));
  EXPECT_EQ(WeightsOf(alone), WeightsOf(first));
  EXPECT_EQ(FiberBundle::New()->AddBundles({second})->GetNumFibers(), 2u);
  EXPECT_EQ(first->GetNumFibers(), 3u);
}

// A null operand gives a deep copy: fibers, weights, colours and header.
TEST(FiberBundleSetOperations, NullOperandGivesDeepCopy)
{
  auto bundle = Bundle({A, B}, {7, 8});
  auto header = bundle->GetTrackVisHeader();
  header.dim[1] = 55;
  bundle->SetTrackVisHeader(header);
  for (auto copy : {bundle->AddBundle(nullptr), bundle->SubtractBundle(nullptr)})
  {
    EXPECT_NE(copy.GetPointer(), bundle.GetPointer());
    EXPECT_EQ(FibersOf(copy), FibersOf(bundle));
    EXPECT_EQ(WeightsOf(copy), WeightsOf(bundle));
    EXPECT_EQ(ColorsOf(copy), ColorsOf(bundle));
    EXPECT_EQ(copy->GetTrackVisHeader().dim[1], 55);
  }
}

TEST(FiberBundleSetOperations, SubtractionComparesEndPoints)
{
  auto bundle = Bundle({A, B, C, D}, {1, 2, 3, 4});
  // The one-point fiber D has to match itself as well.
  EXPECT_EQ(bundle->SubtractBundle(bundle)->GetNumFibers(), 0u);
  EXPECT_EQ(bundle->SubtractBundle(Bundle({Reversed(A), Reversed(B), Reversed(C), D}, {1, 1, 1, 1}))->GetNumFibers(),
            0u);

  auto rest = bundle->SubtractBundle(FiberBundle::New());
  EXPECT_EQ(FibersOf(rest), FibersOf(bundle));
  // Subtraction does not carry weights over: the source has 1 to 4, the result has 1 throughout.
  EXPECT_EQ(WeightsOf(rest), (std::vector<float>(4, 1)));
  EXPECT_EQ(ColorsOf(rest), OrientationColorsOf(rest));

  struct Case
  {
    const char *name;
    Fiber other;
    bool removed;
  };
  const Fiber detour = {A.front(), {0.5, 3, 0}, A.back()};
  const std::vector<Case> cases{{"0.0005 mm off", Shifted(A, 0.0005), true},
                                {"0.001 mm off", Shifted(A, 0.001), false},
                                {"reversed 0.0005 mm off", Reversed(Shifted(A, 0.0005)), true},
                                {"same ends, other course", detour, true}};
  for (const Case &c : cases)
  {
    auto result = bundle->SubtractBundle(Bundle({c.other}, {1}));
    EXPECT_EQ(result->GetNumFibers(), c.removed ? 3u : 4u) << c.name;
    // D matches none of the cases, so it stays last whether A is removed or not.
    EXPECT_EQ(FibersOf(result).back(), D) << c.name;
  }
}
