/*
 * Checks the streamline tracker against synthetic phantoms whose fibre course is known. Each test
 * builds a phantom, wraps it in a data handler, tracks from chosen seeds and compares the
 * resulting points with the geometry. The checks cover agreement with the phantom's direction and
 * end caps, the gain from second order integration, independence from the voxel layout and the
 * bound on the turning angle. The limits are paired with checks on the number of streamlines or
 * turns, because a run that yields almost nothing could otherwise meet them.
 */
#include "vornTestObliqueGeometry.h"
#include "vornTrackingTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

using namespace vorn::testing;

namespace
{
  // One phantom with its limits for deterministic tracking; probabilistic runs reuse the phantom
  // but replace both limits with fixed ones in ExpectFollows.
  struct PhantomCase
  {
    const char *name;
    // A function pointer, so the phantom is built only when its case runs.
    Phantom (*make)();
    double maxMeanAngleDeg;
    double minEndsInCaps;
  };

  const PhantomCase DeterministicCases[] = {
    {"straight", StraightPhantom, 5, 0.95},
    {"curved", CurvedPhantom, 8, 0.90},
    {"crossing", CrossingPhantom, 8, 0.90},
  };

  // Tracks one phantom with one handler and mode, then checks the streamline count, mean angular
  // error and share of ends in the caps. The expectations are non-fatal, so a single run reports
  // each limit it misses.
  void ExpectFollows(const PhantomCase &c, HandlerKind kind, vorn::StreamlineTractographyParameters::MODE mode)
  {
    SCOPED_TRACE(std::string(c.name) + " phantom, " + Name(kind) + " handler");
    const Phantom phantom = c.make();
    // The filter keeps only a raw pointer to the handler, so this owner has to outlive the
    // tracking.
    auto handler = MakeHandler(kind, phantom);
    auto parameters = FixedSeedParameters();
    parameters->m_Mode = mode;
    auto seeds = SparseSeeds(phantom);
    const Accuracy accuracy = Measure(phantom, Track(*handler, parameters, seeds));
    const bool probabilistic = mode == vorn::StreamlineTractographyParameters::PROBABILISTIC;
    EXPECT_GT(accuracy.fibers, 50u);
    // For the straight phantom the limit is 5 degrees when deterministic and 15 when
    // probabilistic.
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
  // Thirteen seeds, 10 degrees apart, on a circle of radius 15 about (20, 2); 90 degrees gives the
  // point (20, 17, 5).
  for (int degrees = 30; degrees <= 150; degrees += 10)
  {
    itk::StreamlineTrackingFilter::PointType p;
    p[0] = static_cast<float>(20 + 15 * std::cos(degrees * M_PI / 180));
    p[1] = static_cast<float>(2 + 15 * std::sin(degrees * M_PI / 180));
    p[2] = 5;
    seeds.push_back(p);
  }
  // Returns the mean distance in the xy plane between the tracked points and the circle. Both
  // calls use the same handler and seeds and differ only in the integration order, so the two
  // means are comparable.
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
        // The absolute value keeps inward and outward deviations from cancelling in the mean.
        sum += std::abs(std::hypot(p[0] - 20.0, p[1] - 2.0) - 15.0);
        ++count;
      }
    // With no streamlines the mean below would be 0 and look perfect; this count makes such a run
    // fail.
    EXPECT_EQ(tracker->GetTractogram().size(), seeds.size());
    return sum / std::max<std::size_t>(count, 1);
  };
  const double first = radialError(false);
  const double second = radialError(true);
  EXPECT_LT(second, 0.5 * first);
}

TEST(StreamlineTrackingAccuracy, StreamlinesRunAlongTheWorldDirectionOnEveryVoxelLayout)
{
  // One fibre direction in world space, stored on identity, RAS, permuted,
  // oblique and mirrored grids: the model vectors are world vectors, the
  // handlers only map the points through the grid.
  const Vec3 d = ObliqueFibreDirection();
  for (const GridDirection &layout : TestGridDirections())
  {
    const Phantom phantom = ObliqueTubePhantom(layout.m, d);
    const Vec3 centre = phantom.Centre();
    for (HandlerKind kind : {HandlerKind::Tensor, HandlerKind::Odf, HandlerKind::Peaks})
    {
      SCOPED_TRACE(layout.name + " grid, " + Name(kind) + " handler");
      auto handler = MakeHandler(kind, phantom);
      auto parameters = FixedSeedParameters();
      // With no minimum length, a short streamline still reaches the checks below instead of being
      // dropped by the filter.
      parameters->m_MinTractLength = 0;
      auto tracker = MakeTracker(*handler, parameters, nullptr);
      std::vector<itk::StreamlineTrackingFilter::PointType> seeds;
      for (double t : {-3.0, 0.0, 3.0})
      {
        const Vec3 p = centre + t * d;
        itk::StreamlineTrackingFilter::PointType seed;
        for (unsigned int c = 0; c < 3; ++c)
          seed[c] = static_cast<float>(p[c]);
        seeds.push_back(seed);
      }
      tracker->SetSeedPoints(seeds);
      tracker->Update();
      const std::vector<Fiber> fibers = tracker->GetTractogram();
      // Fatal, unlike the other checks: a wrong count ends the whole test, including the remaining
      // layouts.
      ASSERT_EQ(fibers.size(), 3u);
      for (const Fiber &fiber : fibers)
      {
        // The chord sees only the two end points; the mean angle measured after the loop also
        // covers the course between them.
        const Vec3 chord = ToVec(fiber.back()) - ToVec(fiber.front());
        EXPECT_GT(chord.magnitude(), 14.0); // nearly the whole tube
        EXPECT_LT(AxisAngleDeg(chord.data_block(), d.data_block()), 1.0);
      }
      EXPECT_LT(Measure(phantom, fibers).meanAngleDeg, 1.0);
    }
  }
}

namespace
{
  /** The largest turn between two written segments, in degrees, and the number of turns. */
  std::pair<double, std::size_t> LargestTurnDeg(const std::vector<Fiber> &fibers)
  {
    double largest = 0;
    std::size_t turns = 0;
    for (const Fiber &fiber : fibers)
      for (std::size_t k = 1; k + 1 < fiber.size(); ++k)
      {
        Vec3 a = ToVec(fiber[k]) - ToVec(fiber[k - 1]);
        Vec3 b = ToVec(fiber[k + 1]) - ToVec(fiber[k]);
        a.normalize();
        b.normalize();
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN;
        // std::max would then keep the old value and hide that turn.
        largest = std::max(largest, std::acos(std::clamp(dot_product(a, b), -1.0, 1.0)) * 180 / M_PI);
        ++turns;
      }
    return {largest, turns};
  }

  /** Tensors of FA about 0.8 in random directions, one drawn per voxel:
   *  streamlines on them turn as far as the threshold lets them, at the
   *  seed as anywhere. */
  std::unique_ptr<vorn::TrackingDataHandler> RandomTensorHandler(const Phantom &phantom)
  {
    auto image = MakeImage<TensorImage>(phantom);
    // A fixed generator seed, so repeated runs of the same build draw the same field.
    std::mt19937 random(7);
    std::normal_distribution<double> gauss;
    ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &) {
      // Three independent normal draws, once normalised, give a direction uniform over the sphere,
      // with no bias towards the grid axes.
      Vec3 e(gauss(random), gauss(random), gauss(random));
      image->SetPixel(i, FibreTensor(e.normalize()));
    });
    auto handler = std::make_unique<vorn::TrackingHandlerTensor>();
    handler->AddTensorImage(image.GetPointer());
    return handler;
  }
} // namespace

TEST(StreamlineTrackingAccuracy, NoWrittenTurnExceedsTheAngularThreshold)
{
  // The turn between any two written segments, the one through the seed
  // included, stays within the threshold.
  struct Case
  {
    const char *name;
    // A plain function pointer; the lambda in the table converts to it because it captures
    // nothing.
    std::unique_ptr<vorn::TrackingDataHandler> (*handler)(const Phantom &);
    vorn::StreamlineTractographyParameters::MODE mode;
  };
  const Case cases[] = {
    {"random tensors, deterministic", RandomTensorHandler, vorn::StreamlineTractographyParameters::DETERMINISTIC},
    {"crossing ODFs, probabilistic",
     [](const Phantom &p) { return MakeHandler(HandlerKind::Odf, p); },
     vorn::StreamlineTractographyParameters::PROBABILISTIC},
  };
  const Phantom phantom = CrossingPhantom();
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto handler = c.handler(phantom);
    auto parameters = FixedSeedParameters();
    parameters->m_Mode = c.mode;
    // Streamlines cut short by a sharp turn stay in the result, so their turns are measured too.
    parameters->m_MinTractLength = 0;
    parameters->m_SeedsPerVoxel = 4; // most seeds off the voxel centres
    // The parameters hold the threshold as a cosine; 0.5, for example, would become 60 degrees.
    const double threshold = std::acos(parameters->GetAngularThresholdDot()) * 180 / M_PI;
    const auto [largest, turns] = LargestTurnDeg(Track(*handler, parameters, SparseSeeds(phantom)));
    // The largest turn starts at 0, so without enough turns the limit below would hold trivially.
    EXPECT_GT(turns, 1000u);
    // The points are floats: a thousandth of a degree for their rounding.
    EXPECT_LE(largest, threshold + 1e-3) << "threshold " << threshold;
  }
}
