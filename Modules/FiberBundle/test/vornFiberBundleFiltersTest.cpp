/*
 * Checks the bundle operations that filter fibers by length, by curvature and by direction. The
 * tests build small bundles of lines and arcs, filter them in place and compare what remains with
 * results worked out by hand. Because the filters change the bundle they are called on, cases that
 * must not affect each other start from a new one.
 */
#include "vornFiberBundleOperationsTestHelpers.h"

using namespace vorn::testing;
using vorn::FiberBundle;

namespace
{
  /** Straight fibers of 2, 4 and 6 mm along x, weights 5, 6 and 7. */
  FiberBundle::Pointer ThreeLengths()
  {
    auto bundle = MakeBundle({Line({0, 0, 0}, {2, 0, 0}, 2), Line({0, 1, 0}, {4, 1, 0}, 4), Line({0, 2, 0}, {6, 2, 0}, 3)});
    SetWeights(bundle, {5, 6, 7});
    return bundle;
  }
} // namespace

// Result, surviving lengths and log per call; a fiber of exactly the given
// length survives both filters, and weights become 1 once the count changes.
TEST(FiberBundleFilters, LengthFilters)
{
  struct Case
  {
    const char *name;
    std::function<bool(FiberBundle *)> apply;
    bool result;
    std::vector<float> lengths; // of the fibers that remain
    std::string info;           // an Info line expected, or empty for no log at all
    bool warn;
  };
  // With lengths 2, 4 and 6, a limit of 4 leaves 4 and 6 or 2 and 4. A limit that would remove all
  // fibers returns false and leaves the bundle as it was, but only the short filter warns. For
  // long fibers, 0 keeps everything and returns true, unlike 1.
  const std::vector<Case> cases{
    {"short 0", [](FiberBundle *b) { return b->RemoveShortFibers(0); }, true, {2, 4, 6}, "No fibers shorter than 0 mm found!", false},
    {"short below", [](FiberBundle *b) { return b->RemoveShortFibers(1); }, true, {2, 4, 6}, "No fibers shorter than 1 mm found!", false},
    {"short above", [](FiberBundle *b) { return b->RemoveShortFibers(7); }, false, {2, 4, 6}, "Removing short fibers", true},
    {"short equal", [](FiberBundle *b) { return b->RemoveShortFibers(4); }, true, {4, 6}, "Removing short fibers", false},
    {"long above", [](FiberBundle *b) { return b->RemoveLongFibers(7); }, true, {2, 4, 6}, "", false},
    {"long 0", [](FiberBundle *b) { return b->RemoveLongFibers(0); }, true, {2, 4, 6}, "", false},
    {"long below", [](FiberBundle *b) { return b->RemoveLongFibers(1); }, false, {2, 4, 6}, "", false},
    {"long equal", [](FiberBundle *b) { return b->RemoveLongFibers(4); }, true, {2, 4}, "Removing long fibers", false},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto bundle = ThreeLengths();
    // Created after the bundle, so that records from building it cannot spoil the check for an
    // empty log.
    CapturingLogBackend log;
    EXPECT_EQ(c.apply(bundle), c.result);
    std::vector<float> lengths;
    for (const Fiber &f : FibersOf(bundle))
      lengths.push_back(float(f.back()[0] - f.front()[0]));
    EXPECT_EQ(lengths, c.lengths);
    if (c.info.empty())
    {
      EXPECT_TRUE(log.Records().empty());
    }
    else
    {
      EXPECT_EQ(CountRecords(log, vorn::Info, c.info), 1u);
    }
    EXPECT_EQ(CountRecords(log, vorn::Warn, "Process aborted. No fibers would be left!"), c.warn ? 1u : 0u);
    if (lengths.size() < 3)
    {
      EXPECT_EQ(WeightsOf(bundle), std::vector<float>(lengths.size(), 1));
    }
    else
    {
      EXPECT_EQ(WeightsOf(bundle), (std::vector<float>{5, 6, 7}));
    }
  }
}

TEST(FiberBundleFilters, CurvatureThresholdByCircumradius)
{
  const Fiber onCircle = Arc(5, 30, 3);
  const Fiber straight = Line({0, 0, 0}, {3, 0, 0}, 3);

  for (const bool remove : {true, false})
  {
    SCOPED_TRACE(remove);
    auto single = MakeBundle({onCircle});
    // Radius 5 is below 6, so the arc fails. Removing it would empty the bundle, so that call
    // returns false and keeps it; without removal, only its first point is left.
    const bool kept = single->ApplyCurvatureThreshold(6, remove);
    EXPECT_EQ(kept, !remove);
    ExpectFibersNear(FibersOf(single), remove ? std::vector<Fiber>{onCircle} : std::vector<Fiber>{{onCircle[0]}}, 1e-6);

    // The fibers of one and two points have no circumradius and disappear in both modes, although
    // the arc passes.
    auto mixed = MakeBundle({straight, onCircle, {{1, 1, 1}}, Line({0, 5, 0}, {1, 5, 0})});
    EXPECT_TRUE(mixed->ApplyCurvatureThreshold(4, remove)) << "radius 5 is not below 4";
    ExpectFibersNear(FibersOf(mixed), {straight, onCircle}, 1e-6);
    EXPECT_EQ(ColorsOf(mixed), OrientationColorsOf(mixed));
  }
  auto untouched = MakeBundle({onCircle, {{1, 1, 1}}});
  CapturingLogBackend log;
  // A negative threshold changes nothing, so even the one-point fiber stays.
  EXPECT_TRUE(untouched->ApplyCurvatureThreshold(-1, true));
  EXPECT_EQ(untouched->GetNumFibers(), 2u);
  EXPECT_TRUE(log.Records().empty());
}

// The sign of the direction does not matter; very short segments do not count.
TEST(FiberBundleFilters, RemoveDirDropsFibersAlongTheDirection)
{
  const Fiber alongX = Line({0, 0, 0}, {5, 0, 0});
  const Fiber alongY = Line({0, 0, 0}, {0, 5, 0});
  const Fiber tinyX = {{0, 0, 1}, {0.0005, 0, 1}, {0.0005, 3, 1}};
  const double cos10 = std::cos(10 * 3.141592653589793 / 180);

  auto bundle = MakeBundle({alongX, alongY, tinyX});
  // alongX has a cosine of -1 to this direction; its absolute value 1 exceeds cos10, about 0.985.
  // The x segment of tinyX is only 0.0005 mm long and is ignored.
  bundle->RemoveDir({-1, 0, 0}, cos10);
  ExpectFibersNear(FibersOf(bundle), {alongY, tinyX}, 1e-6);

  auto all = MakeBundle({alongX, alongY});
  // The absolute cosine has to exceed the threshold: alongX reaches exactly 1 and stays. With -1
  // below, even the perpendicular fibers, at 0, are dropped.
  all->RemoveDir({1, 0, 0}, 1);
  EXPECT_EQ(all->GetNumFibers(), 2u);
  all->RemoveDir({0, 0, 1}, -1);
  EXPECT_EQ(all->GetNumFibers(), 0u) << "RemoveDir leaves an empty bundle when every fiber goes";
}
