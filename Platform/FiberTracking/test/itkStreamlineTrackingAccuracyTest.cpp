#include "vornTrackingTestHelpers.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  struct PhantomCase
  {
    const char *name;
    Phantom (*make)();
    double maxMeanAngleDeg;
    double minEndsInCaps;
  };

  const PhantomCase DeterministicCases[] = {
    {"straight", StraightPhantom, 5, 0.95},
    {"curved", CurvedPhantom, 8, 0.90},
    {"crossing", CrossingPhantom, 8, 0.90},
  };

  void ExpectFollows(const PhantomCase &c, HandlerKind kind, vorn::StreamlineTractographyParameters::MODE mode)
  {
    SCOPED_TRACE(std::string(c.name) + " phantom, " + Name(kind) + " handler");
    const Phantom phantom = c.make();
    auto handler = MakeHandler(kind, phantom);
    auto parameters = FixedSeedParameters();
    parameters->m_Mode = mode;
    auto seeds = SparseSeeds(phantom);
    const Accuracy accuracy = Measure(phantom, Track(*handler, parameters, seeds));
    const bool probabilistic = mode == vorn::StreamlineTractographyParameters::PROBABILISTIC;
    EXPECT_GT(accuracy.fibers, 50u);
    EXPECT_LE(accuracy.meanAngleDeg, probabilistic ? 15.0 : c.maxMeanAngleDeg);
    EXPECT_GE(accuracy.endsInCaps, probabilistic ? 0.80 : c.minEndsInCaps);
  }
} // namespace

TEST(StreamlineTrackingAccuracy, DeterministicStreamlinesFollowEveryPhantomWithEveryHandler)
{
  for (const PhantomCase &c : DeterministicCases)
    for (HandlerKind kind : {HandlerKind::Tensor, HandlerKind::Odf, HandlerKind::Peaks})
      ExpectFollows(c, kind, vorn::StreamlineTractographyParameters::DETERMINISTIC);
}

TEST(StreamlineTrackingAccuracy, ProbabilisticStreamlinesStayNearTheTubes)
{
  for (const PhantomCase &c : DeterministicCases)
    for (HandlerKind kind : {HandlerKind::Odf, HandlerKind::Peaks})
      ExpectFollows(c, kind, vorn::StreamlineTractographyParameters::PROBABILISTIC);
}

TEST(StreamlineTrackingAccuracy, SecondOrderStaysNearerTheArcThanFirstOrder)
{
  // Seeds on the arc itself: every deviation from radius 15 is integration error.
  const Phantom phantom = CurvedPhantom();
  auto handler = MakeHandler(HandlerKind::Tensor, phantom);
  std::vector<itk::StreamlineTrackingFilter::PointType> seeds;
  for (int degrees = 30; degrees <= 150; degrees += 10)
  {
    itk::StreamlineTrackingFilter::PointType p;
    p[0] = static_cast<float>(20 + 15 * std::cos(degrees * M_PI / 180));
    p[1] = static_cast<float>(2 + 15 * std::sin(degrees * M_PI / 180));
    p[2] = 5;
    seeds.push_back(p);
  }
  auto radialError = [&](bool secondOrder) {
    auto parameters = FixedSeedParameters();
    parameters->m_SecondOrder = secondOrder;
    parameters->SetStepSizeVox(1);
    auto tracker = MakeTracker(*handler, parameters, nullptr);
    tracker->SetSeedPoints(seeds);
    tracker->Update();
    double sum = 0;
    std::size_t count = 0;
    for (const Fiber &fiber : tracker->GetTractogram())
      for (const auto &p : fiber)
      {
        sum += std::abs(std::hypot(p[0] - 20.0, p[1] - 2.0) - 15.0);
        ++count;
      }
    EXPECT_EQ(tracker->GetTractogram().size(), seeds.size());
    return sum / std::max<std::size_t>(count, 1);
  };
  const double first = radialError(false);
  const double second = radialError(true);
  EXPECT_LT(second, 0.5 * first);
}
