// The minimum tract length holds for the streamlines as they are handed on,
// after a finisher (compression, in the app) has cut their corners.
#include "vornTrackingTestHelpers.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

TEST(StreamlineTrackingLengthBounds, AFinishersShortenedStreamlineBelowTheMinimumIsDropped)
{
  const Phantom phantom = CurvedPhantom();
  auto handler = MakeHandler(HandlerKind::Tensor, phantom);
  auto run = [&](bool chords) {
    auto parameters = FixedSeedParameters();
    parameters->m_MinTractLength = 30;
    auto tracker = MakeTracker(*handler, parameters, SparseSeeds(phantom));
    if (chords)
      tracker->SetStreamlineFinisher([](Fiber &fiber) { fiber = Fiber{fiber.front(), fiber.back()}; });
    tracker->Update();
    return tracker->GetTractogram();
  };
  const std::vector<Fiber> tracked = run(false);
  // On the half torus a chord is shorter than its arc: some fall below 30 mm.
  std::vector<Fiber> expected;
  for (const Fiber &fiber : tracked)
    if (Length(Fiber{fiber.front(), fiber.back()}) >= 30)
      expected.push_back(Fiber{fiber.front(), fiber.back()});
  ASSERT_GT(expected.size(), 0u);
  ASSERT_LT(expected.size(), tracked.size());
  EXPECT_EQ(run(true), expected);
}
