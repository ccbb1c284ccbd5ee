/*
 * Runs the streamline tracker on small synthetic phantoms whose geometry is known, so that end
 * points, lengths and counts can be worked out by hand. A case sets seeds, parameters and images,
 * calls Update and reads the tractogram, the poly data or the probability map. Single rules are
 * rows of a table that change a TubeRun, run it and check its streamlines; the tests below the
 * table cover seeding order, threads, streaming, stopping, geometry and refused input. Comparisons
 * between runs need the fixed random seed of the parameters, since they ask for equal points and
 * not just similar ones.
 */
#include "vornTrackingTestHelpers.h"

#include "vornImage.h"

#include <itkMultiThreaderBase.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <thread>

using namespace vorn::testing;
using P = vorn::StreamlineTractographyParameters;
using PointType = itk::StreamlineTrackingFilter::PointType;

namespace
{
  // Narrows to float, the type the tracker stores. Tests that compare points exactly use values
  // such as 12.25 or 4.75, which a float holds without rounding.
  PointType Point(double x, double y, double z)
  {
    PointType p;
    p[0] = static_cast<float>(x);
    p[1] = static_cast<float>(y);
    p[2] = static_cast<float>(z);
    return p;
  }

  /** A run on the straight tube (x 2..37 around y = z = 5, radius 3) with a
   *  tensor handler, seeded on the axis at x = 10, 20 and 30; cases change it. */
  struct TubeRun
  {
    // The phantom has to stay ahead of the handler: members are initialised in the order of
    // declaration, and MakeHandler reads the phantom.
    Phantom phantom = StraightPhantom();
    std::unique_ptr<vorn::TrackingDataHandler> handler = MakeHandler(HandlerKind::Tensor, phantom);
    // Owned here, because the tracker is handed only a raw pointer. The tracker is declared last,
    // so this struct lets go of it before the handlers are destroyed.
    std::unique_ptr<vorn::TrackingDataHandler> prior;
    std::shared_ptr<P> parameters = FixedSeedParameters();
    itk::StreamlineTrackingFilter::Pointer tracker = itk::StreamlineTrackingFilter::New();

    TubeRun()
    {
      tracker->SetBatchMode(false);
      tracker->SetSeedPoints({Point(10, 5, 5), Point(20, 5, 5), Point(30, 5, 5)});
    }

    FloatImage::Pointer Roi(const std::function<float(const Vec3 &)> &value) const { return MakeRoi(phantom, value); }

    /** A peak prior with one direction wherever where(p) holds. */
    void SetPrior(const Vec3 &direction, const std::function<bool(const Vec3 &)> &where)
    {
      // The fourth index is the component, so three channels hold one x, y, z direction per voxel.
      // Voxels where the condition fails are not written.
      auto peaks = MakeImage<PeakImage>(phantom, 3);
      ForEachVoxel(phantom, [&](const itk::Index<3> &i, const Vec3 &p) {
        if (where(p))
          for (unsigned int c = 0; c < 3; ++c)
            peaks->SetPixel({{i[0], i[1], i[2], c}}, static_cast<float>(direction[c]));
      });
      auto handler = std::make_unique<vorn::TrackingHandlerPeaks>();
      handler->SetPeakImage(peaks.GetPointer());
      // The move destroys a prior set earlier, so the tracker must get the new pointer straight
      // afterwards.
      prior = std::move(handler);
      tracker->SetTrackingPriorHandler(prior.get());
    }

    // Handler and parameters are passed on at each call, so a test can change the parameters and
    // run again. The streamlines come back as a copy, which a later run leaves untouched.
    std::vector<Fiber> Run()
    {
      tracker->SetTrackingHandler(handler.get());
      tracker->SetParameters(parameters);
      tracker->Update();
      return tracker->GetTractogram();
    }
  };

  double MaxX(const std::vector<Fiber> &fibers)
  {
    // For no streamlines this start value is returned. An upper bound on the result would then
    // pass unnoticed, so the checks with such a bound assert the number of streamlines first.
    double x = -1e9;
    for (const Fiber &f : fibers)
      for (const auto &p : f)
        x = std::max(x, static_cast<double>(p[0]));
    return x;
  }

  // The two ends of the tube as target regions. Their sum gives both ends label 1; EndA + 2 * EndB
  // gives labels 1 and 2. No voxel lies in both, since one ends at x = 3 and the other starts at
  // 36.
  float EndA(const Vec3 &p) { return p[0] <= 3 ? 1.0f : 0.0f; }
  float EndB(const Vec3 &p) { return p[0] >= 36 ? 1.0f : 0.0f; }

  // One row of the table: the name labels failures, configure changes the fresh TubeRun before the
  // run, and check judges the streamlines afterwards.
  struct RuleCase
  {
    const char *name;
    std::function<void(TubeRun &)> configure;
    std::function<void(const std::vector<Fiber> &)> check;
  };

  // Check for rows where only the number of streamlines matters.
  std::function<void(const std::vector<Fiber> &)> Count(std::size_t expected)
  {
    // Captured by value, because the returned function outlives this call and its parameter.
    return [expected](const std::vector<Fiber> &fibers) { EXPECT_EQ(fibers.size(), expected); };
  }

  // One streamline for each of the three seed points that TubeRun sets.
  const std::size_t All = 3;

  // Sets the rule together with its target, since a rule that needs a target is refused without
  // one.
  void EndpointRule(TubeRun &s, P::EndpointConstraints rule, const std::function<float(const Vec3 &)> &target)
  {
    s.parameters->m_EpConstraints = rule;
    s.tracker->SetTargetImage(s.Roi(target));
  }

  // The bounds follow from steps of half a voxel: from seeds at whole numbers, a path along the
  // axis has points only at multiples of 0.5. So a bound of 38.75 asks for a point at 39 or
  // beyond, and 38.25 allows 38 at most; neither falls on a possible point.
  const RuleCase RuleCases[] = {
    {"unconstrained runs the whole tube", [](TubeRun &) {},
     [](const std::vector<Fiber> &f) {
       // A failed ASSERT leaves only this lambda, so the table goes on with its next row.
       ASSERT_EQ(f.size(), All);
       for (const Fiber &fiber : f)
       {
         // Which end comes first is left open, so the smaller and the larger x are compared. Tube
         // voxels 2 and 37 span 1.5 to 37.5, and both faces must be passed.
         EXPECT_LT(std::min(fiber.front()[0], fiber.back()[0]), 1.5);
         EXPECT_GT(std::max(fiber.front()[0], fiber.back()[0]), 37.5);
       }
     }},
    {"mask ends streamlines at its border",
     [](TubeRun &s) { s.tracker->SetMaskImage(s.Roi([](const Vec3 &p) { return p[0] <= 30 ? 1.0f : 0.0f; })); },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       // The last mask voxel is 30 and its far face lies at 30.5, a point that half-voxel steps
       // from the seeds reach exactly.
       EXPECT_NEAR(MaxX(f), 30.5, 1e-3);
     }},
    {"stop region ends streamlines, keeping the point inside",
     [](TubeRun &s) {
       // The third seed, at x = 30, would start inside the stop region and is left out.
       s.tracker->SetSeedPoints({Point(10, 5, 5), Point(20, 5, 5)});
       s.tracker->SetStopImage(s.Roi([](const Vec3 &p) { return p[0] >= 30 ? 1.0f : 0.0f; }));
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), 2u);
       // Voxel 30 begins at 29.5. The step that lands there is the first one inside, and it is
       // kept as the end point.
       EXPECT_NEAR(MaxX(f), 29.5, 1e-3);
     }},
    {"exclusion region discards what enters it",
     [](TubeRun &s) {
       // The band lies across the tube between the last seed and the far end, so each of the three
       // paths has to enter it.
       s.tracker->SetExclusionImage(s.Roi([](const Vec3 &p) { return p[0] >= 33 && p[0] <= 34 ? 1.0f : 0.0f; }));
     },
     Count(0)},
    {"exclusion region elsewhere changes nothing",
     [](TubeRun &s) { s.tracker->SetExclusionImage(s.Roi([](const Vec3 &p) { return p[1] >= 9 ? 1.0f : 0.0f; })); },
     Count(All)},
    {"minimum length above the tube's discards all", [](TubeRun &s) { s.parameters->m_MinTractLength = 40; },
     Count(0)},
    {"maximum length truncates",
     [](TubeRun &s) {
       s.parameters->m_MaxTractLength = 10;
       // Without this the minimum length could discard the streamlines that the maximum has just
       // cut short.
       s.parameters->m_MinTractLength = 0;
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       for (const Fiber &fiber : f)
       {
         EXPECT_LE(Length(fiber), 10 + 1e-3);
         // A streamline may end up to one step of 0.5 short of the maximum; the 1e-3 takes up
         // float rounding.
         EXPECT_GE(Length(fiber), 9.5 - 1e-3);
       }
     }},
    {"cutoff above the data's FA tracks nothing", [](TubeRun &s) { s.parameters->m_Cutoff = 0.9f; }, Count(0)},
    {"NONE ignores the target", [](TubeRun &s) { EndpointRule(s, P::NONE, EndB); }, Count(All)},
    {"EPS_IN_TARGET accepts both ends in the target",
     [](TubeRun &s) { EndpointRule(s, P::EPS_IN_TARGET, [](const Vec3 &p) { return EndA(p) + EndB(p); }); },
     Count(All)},
    {"EPS_IN_TARGET refuses one end outside", [](TubeRun &s) { EndpointRule(s, P::EPS_IN_TARGET, EndB); }, Count(0)},
    {"EPS_IN_TARGET_LABELDIFF accepts different labels",
     [](TubeRun &s) {
       EndpointRule(s, P::EPS_IN_TARGET_LABELDIFF, [](const Vec3 &p) { return EndA(p) + 2 * EndB(p); });
     },
     Count(All)},
    {"EPS_IN_TARGET_LABELDIFF refuses equal labels",
     [](TubeRun &s) { EndpointRule(s, P::EPS_IN_TARGET_LABELDIFF, [](const Vec3 &p) { return EndA(p) + EndB(p); }); },
     Count(0)},
    {"EPS_IN_SEED_AND_TARGET accepts one end in each",
     [](TubeRun &s) {
       // Seed points take precedence over a seed image, so they have to go before the image
       // counts.
       s.tracker->SetSeedPoints({});
       s.tracker->SetSeedImage(s.Roi([](const Vec3 &p) { return p[0] <= 3 && p[1] == 5 && p[2] == 5 ? 1.0f : 0.0f; }));
       EndpointRule(s, P::EPS_IN_SEED_AND_TARGET, EndB);
     },
     Count(2)}, // the seed voxels at x = 2 and 3; those at 0 and 1 lie outside the data
    {"EPS_IN_SEED_AND_TARGET refuses both ends on the seed side",
     [](TubeRun &s) {
       s.tracker->SetSeedPoints({});
       s.tracker->SetSeedImage(s.Roi([](const Vec3 &p) { return p[0] <= 3 && p[1] == 5 && p[2] == 5 ? 1.0f : 0.0f; }));
       // Seed and target regions now lie at the same end, so the far end at x > 36 is in neither.
       EndpointRule(s, P::EPS_IN_SEED_AND_TARGET, EndA);
     },
     Count(0)},
    {"MIN_ONE_EP_IN_TARGET accepts one end", [](TubeRun &s) { EndpointRule(s, P::MIN_ONE_EP_IN_TARGET, EndB); },
     Count(All)},
    {"MIN_ONE_EP_IN_TARGET refuses none",
     [](TubeRun &s) { EndpointRule(s, P::MIN_ONE_EP_IN_TARGET, [](const Vec3 &) { return 0.0f; }); }, Count(0)},
    {"ONE_EP_IN_TARGET accepts exactly one", [](TubeRun &s) { EndpointRule(s, P::ONE_EP_IN_TARGET, EndA); },
     Count(All)},
    {"ONE_EP_IN_TARGET refuses two",
     [](TubeRun &s) { EndpointRule(s, P::ONE_EP_IN_TARGET, [](const Vec3 &p) { return EndA(p) + EndB(p); }); },
     Count(0)},
    {"NO_EP_IN_TARGET accepts none",
     [](TubeRun &s) { EndpointRule(s, P::NO_EP_IN_TARGET, [](const Vec3 &p) { return p[0] > 15 && p[0] < 25 ? 1.0f : 0.0f; }); },
     Count(All)},
    {"NO_EP_IN_TARGET refuses one", [](TubeRun &s) { EndpointRule(s, P::NO_EP_IN_TARGET, EndB); }, Count(0)},
    {"neighbourhood samples carry a streamline past the data's end",
     [](TubeRun &s) {
       // Past the tube's end, samples taken up to 4 voxels around the point still find data behind
       // it and supply a direction.
       s.parameters->m_NumSamples = 10;
       s.parameters->SetSamplingDistanceVox(4);
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_GT(MaxX(f), 38.75);
     }},
    {"with stop votes the majority of samples ends it",
     [](TubeRun &s) {
       s.parameters->m_NumSamples = 10;
       s.parameters->SetSamplingDistanceVox(4);
       // Same samples as in the row above. Only the voting differs, and it must bring the end back
       // to where the data stops.
       s.parameters->m_StopVotes = true;
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_LT(MaxX(f), 38.25);
     }},
    {"frontal samples see only what lies ahead",
     [](TubeRun &s) {
       s.parameters->m_NumSamples = 10;
       s.parameters->SetSamplingDistanceVox(4);
       // Samples behind the point are the ones that would still see the tube, so without them
       // nothing carries the streamline on.
       s.parameters->m_FrontalSamples = true;
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_LT(MaxX(f), 38.25);
     }},
    {"prior weight 1 leads across the data",
     [](TubeRun &s) {
       s.parameters->m_PriorWeight = 1;
       // A path straight across the tube is only about as long as its diameter, so the minimum
       // length must not apply.
       s.parameters->m_MinTractLength = 0;
       s.SetPrior(Vec3(0, 1, 0), [](const Vec3 &) { return true; });
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       for (const Fiber &fiber : f)
         EXPECT_NEAR(fiber.back()[0], fiber.front()[0], 1e-3);
     }},
    {"prior weight 0 leaves the data in charge",
     [](TubeRun &s) {
       s.parameters->m_PriorWeight = 0;
       // Otherwise the prior could still lead on where the data gives no direction, and the path
       // would leave the axis.
       s.parameters->m_NewDirectionsFromPrior = false;
       s.SetPrior(Vec3(std::cos(0.5), std::sin(0.5), 0), [](const Vec3 &) { return true; });
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_GT(MaxX(f), 37.5);
       for (const Fiber &fiber : f)
         EXPECT_NEAR(fiber.back()[1], 5, 1e-3);
     }},
    {"prior weight 0.5 pulls halfway",
     [](TubeRun &s) {
       s.parameters->m_PriorWeight = 0.5;
       // A tilted path leaves the tube early: at 0.25 rad it covers the radius of 3 after about 12
       // voxels.
       s.parameters->m_MinTractLength = 0;
       s.parameters->m_NewDirectionsFromPrior = false;
       // The data points along 0 rad and the prior along 0.5 rad, so equal weights give the
       // bisector at 0.25 rad.
       s.SetPrior(Vec3(std::cos(0.5), std::sin(0.5), 0), [](const Vec3 &) { return true; });
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       for (const Fiber &fiber : f)
       {
         const Vec3 d = ToVec(fiber.back()) - ToVec(fiber.front());
         // Absolute values, because the streamline may be stored in either direction.
         EXPECT_NEAR(std::atan2(std::abs(d[1]), std::abs(d[0])), 0.25, 0.02);
       }
     }},
    {"prior as mask stops where the prior has no peak",
     [](TubeRun &s) { s.SetPrior(Vec3(1, 0, 0), [](const Vec3 &p) { return p[0] <= 25; }); },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), 2u); // the seed at x = 30 has no prior
       // The prior's last voxel ends at 25.5; the bound leaves one voxel for the run-out.
       EXPECT_LT(MaxX(f), 26.5);
     }},
    {"prior not as mask lets the data go on",
     [](TubeRun &s) {
       s.parameters->m_PriorAsMask = false;
       s.SetPrior(Vec3(1, 0, 0), [](const Vec3 &p) { return p[0] <= 25; });
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_GT(MaxX(f), 37.5);
     }},
    {"prior alone continues beyond the data",
     [](TubeRun &s) { s.SetPrior(Vec3(1, 0, 0), [](const Vec3 &) { return true; }); },
     [](const std::vector<Fiber> &f) { EXPECT_GT(MaxX(f), 38.75); }},
    {"prior alone does not continue without new directions",
     [](TubeRun &s) {
       s.parameters->m_NewDirectionsFromPrior = false;
       // The prior agrees with the data inside the tube, so any point beyond the data could only
       // come from the prior.
       s.SetPrior(Vec3(1, 0, 0), [](const Vec3 &) { return true; });
     },
     [](const std::vector<Fiber> &f) {
       ASSERT_EQ(f.size(), All);
       EXPECT_LT(MaxX(f), 38.25);
     }},
  };
} // namespace

// Each row gets its own TubeRun, so no image or parameter carries over from one row to the next.
TEST(StreamlineTrackingFilter, RuleTable)
{
  for (const RuleCase &c : RuleCases)
  {
    SCOPED_TRACE(c.name);
    TubeRun s;
    c.configure(s);
    c.check(s.Run());
  }
}

TEST(StreamlineTrackingFilter, FlipsNegateTheDataDirections)
{
  // A diagonal tube in the x-y plane: flipping x turns the data across it, flipping z changes nothing.
  Phantom phantom(30, 30, 11);
  phantom.tubes.push_back(StraightTube(Vec3(2, 2, 5), Vec3(1, 1, 0), 35, 3));
  for (HandlerKind kind : {HandlerKind::Tensor, HandlerKind::Odf, HandlerKind::Peaks})
  {
    SCOPED_TRACE(Name(kind));
    // One handler serves the three runs; parameters and tracker are new in each, so a flip does
    // not carry over.
    auto handler = MakeHandler(kind, phantom);
    auto run = [&](bool flipX, bool flipZ) {
      auto parameters = FixedSeedParameters();
      // Flipping x turns the direction (1, 1, 0) into (-1, 1, 0), at right angles to the tube. Its
      // z component is 0, so flipping z leaves it as it is.
      parameters->m_FlipX = flipX;
      parameters->m_FlipZ = flipZ;
      auto tracker = MakeTracker(*handler, parameters, nullptr);
      tracker->SetSeedPoints({Point(10, 10, 5), Point(15, 15, 5)});
      tracker->Update();
      return tracker->GetTractogram().size();
    };
    EXPECT_EQ(run(false, false), 2u);
    EXPECT_EQ(run(false, true), 2u);
    EXPECT_EQ(run(true, false), 0u);
  }
}

TEST(StreamlineTrackingFilter, LoopCheckStopsCirclingStreamlines)
{
  // A closed ring of radius 5: without the check a streamline circles until the maximum length.
  Phantom phantom(19, 19, 9);
  Tube ring;
  const Vec3 centre(9, 9, 4);
  auto rho = [=](const Vec3 &p) { return std::hypot(p[0] - centre[0], p[1] - centre[1]); };
  // Inside means within 1.5 of the circle of radius 5, measured in the plane through the ring's
  // axis.
  ring.inside = [=](const Vec3 &p) { return std::hypot(rho(p) - 5, p[2] - centre[2]) <= 1.5; };
  // The unit vector at right angles to the radius. At the centre the radius is 0, and a fixed
  // direction avoids the division.
  ring.tangent = [=](const Vec3 &p) {
    const double d = rho(p);
    return d > 0 ? Vec3(-(p[1] - centre[1]) / d, (p[0] - centre[0]) / d, 0) : Vec3(1, 0, 0);
  };
  phantom.tubes.push_back(ring);
  auto handler = MakeHandler(HandlerKind::Tensor, phantom);
  auto run = [&](float loopCheck) {
    auto parameters = FixedSeedParameters();
    parameters->SetLoopCheckDeg(loopCheck);
    parameters->m_MaxTractLength = 100;
    parameters->m_MinTractLength = 0;
    auto tracker = MakeTracker(*handler, parameters, nullptr);
    // On the ring's centre line: centre x = 9 plus the radius 5.
    tracker->SetSeedPoints({Point(14, 9, 4)});
    tracker->Update();
    // EXPECT, because ASSERT cannot be used in a lambda that returns a value. The next line
    // therefore guards against an empty result itself.
    EXPECT_EQ(tracker->GetTractogram().size(), 1u);
    return tracker->GetTractogram().empty() ? 0.0 : Length(tracker->GetTractogram().front());
  };
  // A negative angle switches the check off. One turn is 2 * pi * 5, about 31.4, so a length of
  // 100 is a little over three turns.
  EXPECT_NEAR(run(-1), 100, 0.5);
  EXPECT_NEAR(run(30), 100, 0.5); // a gentle bend passes the default
  // A step of 0.5 on radius 5 turns by only about 5.7 degrees, so a limit of 10 must look at more
  // than one step. A length of 20 is under two thirds of a turn.
  EXPECT_LT(run(10), 20);
}

TEST(StreamlineTrackingFilter, SeedsPerVoxelAndSeedPoints)
{
  // With a maximum length of one step, each streamline starts at its seed.
  TubeRun s;
  s.parameters->m_MaxTractLength = s.parameters->GetStepSizeVox();
  s.parameters->m_MinTractLength = 0;
  s.tracker->SetSeedPoints({});
  s.tracker->SetSeedImage(s.Roi([](const Vec3 &p) { return p[0] == 20 && p[1] == 5 && p[2] == 5 ? 1.0f : 0.0f; }));

  std::vector<Fiber> fibers = s.Run();
  ASSERT_EQ(fibers.size(), 1u);
  // A single seed per voxel sits exactly at the voxel's centre.
  EXPECT_EQ(ToVec(fibers[0].front()), Vec3(20, 5, 5));

  // The tracker shares this parameter object, so the change holds for the following runs too.
  s.parameters->m_SeedsPerVoxel = 5;
  fibers = s.Run();
  ASSERT_EQ(fibers.size(), 5u);
  std::set<std::vector<float>> distinct;
  for (const Fiber &f : fibers)
  {
    const auto seed = f.front();
    // Several seeds are spread over the voxel, but none may leave it: at most 0.5 from the centre
    // on each axis.
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_LE(std::abs(seed[c] - (c == 0 ? 20.0f : 5.0f)), 0.5f);
    distinct.insert({seed[0], seed[1], seed[2]});
  }
  EXPECT_EQ(distinct.size(), 5u);

  // Seed points win over the seed image, one streamline each, in their order.
  s.tracker->SetSeedPoints({Point(12.25, 5.5, 4.75), Point(25, 4, 6)});
  fibers = s.Run();
  // Still two, although m_SeedsPerVoxel is 5 by now: that number does not multiply seed points.
  ASSERT_EQ(fibers.size(), 2u);
  EXPECT_EQ(fibers[0].front(), Point(12.25, 5.5, 4.75));
  EXPECT_EQ(fibers[1].front(), Point(25, 4, 6));
}

TEST(StreamlineTrackingFilter, MaxNumFibersKeepsExactlyTheFirstInSeedOrder)
{
  const Phantom phantom = CurvedPhantom();
  auto handler = MakeHandler(HandlerKind::Odf, phantom);
  auto seeds = SparseSeeds(phantom);
  auto parameters = FixedSeedParameters();
  parameters->m_Mode = P::PROBABILISTIC;
  const std::vector<Fiber> all = Track(*handler, parameters, seeds);
  // Well above the limit of 7, so that the limit really cuts something off.
  ASSERT_GT(all.size(), 20u);
  parameters->m_MaxNumFibers = 7;
  const std::vector<Fiber> first = Track(*handler, parameters, seeds);
  ASSERT_EQ(first.size(), 7u);
  // The limited run must be a prefix of the full one, point for point, so neither the order nor
  // the random draws may depend on the limit.
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i], all[i]) << i;
}

TEST(StreamlineTrackingFilter, FixedSeedGivesTheSameStreamlinesForAnyThreadCount)
{
  const Phantom phantom = CrossingPhantom();
  for (HandlerKind kind : {HandlerKind::Odf, HandlerKind::Peaks})
  {
    SCOPED_TRACE(Name(kind));
    auto handler = MakeHandler(kind, phantom);
    auto seeds = SparseSeeds(phantom);
    auto run = [&](unsigned int threads) {
      auto parameters = FixedSeedParameters();
      parameters->m_Mode = P::PROBABILISTIC;
      auto tracker = MakeTracker(*handler, parameters, seeds);
      // Both are needed: work units set how the work is divided, the threader's maximum how many
      // threads run at once.
      tracker->SetNumberOfWorkUnits(threads);
      tracker->GetMultiThreader()->SetMaximumNumberOfThreads(threads);
      tracker->Update();
      return tracker->GetTractogram();
    };
    const auto once = run(1);
    // Empty results would be equal for any number of threads and prove nothing.
    ASSERT_FALSE(once.empty());
    // Repeating with one thread first separates plain repeatability from the effect of threads.
    EXPECT_EQ(run(1), once);
    EXPECT_EQ(run(8), once);
  }
}

TEST(StreamlineTrackingFilter, StreamedRunHandsOnWhatAKeptRunKeepsInSeedOrder)
{
  const Phantom phantom = CrossingPhantom();
  auto handler = MakeHandler(HandlerKind::Odf, phantom);
  auto seeds = MakeTubeMask(phantom);
  // Once without a limit and once cut at 150; the runs of each pass are compared with each other.
  for (const long long limit : {-1LL, 150LL})
  {
    SCOPED_TRACE(limit);
    // Streamlines go out through handedOn, from the callback or from the tractogram, so that both
    // ways can be compared. The return value is the probability map as a flat list.
    auto run = [&](unsigned int threads, bool streamed, std::vector<Fiber> &handedOn, bool finisher) {
      auto parameters = FixedSeedParameters();
      parameters->m_Mode = P::PROBABILISTIC;
      parameters->m_MaxNumFibers = static_cast<int>(limit);
      parameters->m_OutputProbMap = true;
      auto tracker = MakeTracker(*handler, parameters, seeds);
      tracker->SetNumberOfWorkUnits(threads);
      tracker->GetMultiThreader()->SetMaximumNumberOfThreads(threads);
      // Counts the calls that are inside the callback. fetch_add returns the value before adding,
      // so anything but 0 means that two calls overlap.
      std::atomic<int> calls{0};
      if (streamed)
        tracker->SetStreamlineOutput([&](const Fiber &fiber) {
          // One call at a time: an unguarded vector would break otherwise.
          EXPECT_EQ(calls.fetch_add(1), 0);
          handedOn.push_back(fiber);
          calls.fetch_sub(1);
        });
      if (finisher)
        tracker->SetStreamlineFinisher([](Fiber &fiber) { std::reverse(fiber.begin(), fiber.end()); });
      tracker->Update();
      if (streamed)
      {
        // A streamed run hands its streamlines on and keeps none, neither as tractogram nor as
        // poly data.
        EXPECT_TRUE(tracker->GetTractogram().empty());
        EXPECT_EQ(tracker->GetFiberPolyData()->GetNumberOfLines(), 0);
      }
      else
        handedOn = tracker->GetTractogram();
      auto map = tracker->GetOutputProbabilityMap();
      // Copied, because the tracker that made the map goes out of scope with this lambda.
      return std::vector<double>(map->GetBufferPointer(), map->GetBufferPointer() + map->GetPixelContainer()->Size());
    };
    std::vector<Fiber> kept, streamed, streamedOne, finished;
    const std::vector<double> keptMap = run(8, false, kept, false);
    // Without a limit this shows that 150 is enough to cut; with it, that the limit is reached.
    ASSERT_GE(kept.size(), 150u);
    if (limit >= 0)
    {
      EXPECT_EQ(kept.size(), static_cast<std::size_t>(limit));
    }
    // The map must not depend on whether streamlines are kept, so it is filled in a streamed run
    // as well.
    EXPECT_EQ(run(8, true, streamed, false), keptMap);
    EXPECT_EQ(streamed, kept);
    run(1, true, streamedOne, false);
    EXPECT_EQ(streamedOne, kept);
    // The finisher's change reaches the output.
    run(8, true, finished, true);
    ASSERT_EQ(finished.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(finished[i], Fiber(kept[i].rbegin(), kept[i].rend())) << i;
  }
}

TEST(StreamlineTrackingFilter, FailingOutputEndsTheRunAndLeavesUpdate)
{
  const Phantom phantom = CurvedPhantom();
  auto handler = MakeHandler(HandlerKind::Odf, phantom);
  auto parameters = FixedSeedParameters();
  parameters->m_Mode = P::PROBABILISTIC;
  // Leaves plenty of streamlines to hand on after the tenth, where the output fails.
  parameters->m_SeedsPerVoxel = 50;
  auto seeds = MakeTubeMask(phantom);
  auto tracker = MakeTracker(*handler, parameters, seeds);
  // A plain counter is enough, since the output is called by one thread at a time.
  std::size_t calls = 0;
  tracker->SetStreamlineOutput([&](const Fiber &) {
    if (++calls == 10)
      throw std::runtime_error("disk full");
  });
  EXPECT_THROW(
    {
      try
      {
        tracker->Update();
      }
      catch (const std::runtime_error &e)
      {
        EXPECT_STREQ(e.what(), "disk full");
        // Rethrown so that EXPECT_THROW still sees the exception after its message has been
        // checked.
        throw;
      }
    },
    std::runtime_error);
  // After the failing call no further streamline may be handed on.
  EXPECT_EQ(calls, 10u);
  // The status has to reach its final text even when Update leaves by an exception.
  EXPECT_NE(tracker->GetStatusText().find("Finished"), std::string::npos);
}

TEST(StreamlineTrackingFilter, SeedVoxelsComeInADrawnOrderThatCoversTheRegion)
{
  // With a maximum length of one step each streamline starts at its seed.
  TubeRun s;
  s.parameters->m_MaxTractLength = s.parameters->GetStepSizeVox();
  s.parameters->m_MinTractLength = 0;
  s.tracker->SetSeedPoints({});
  s.tracker->SetSeedImage(s.Roi([](const Vec3 &p) { return p[1] == 5 && p[2] == 5 && p[0] >= 2 ? 1.0f : 0.0f; }));
  const std::vector<Fiber> all = s.Run(); // x = 2 .. 39 on the axis
  // The region has 38 voxels, x = 2 to 39, but the tube ends at 37: the seeds at 38 and 39 give no
  // streamline, which leaves 36.
  ASSERT_EQ(all.size(), 36u);
  std::vector<float> x;
  for (const Fiber &f : all)
    x.push_back(f.front()[0]);
  // Sorted x values would mean that the seeds follow the image's scan order, and a run stopped
  // early would then cover only one end.
  EXPECT_FALSE(std::is_sorted(x.begin(), x.end()));
  EXPECT_EQ(std::set<float>(x.begin(), x.end()).size(), all.size()); // every voxel once
  // The first ten already reach both halves of the tube.
  const auto firstTen = std::minmax_element(x.begin(), x.begin() + 10);
  EXPECT_LT(*firstTen.first, 20);
  EXPECT_GT(*firstTen.second, 20);
  EXPECT_EQ(s.Run(), all); // the order is the fixed seed's

  // A second seed per voxel visits every voxel again, after the first round.
  s.parameters->m_SeedsPerVoxel = 2;
  const std::vector<Fiber> twice = s.Run();
  ASSERT_EQ(twice.size(), 72u);
  std::multiset<long> voxels;
  for (std::size_t i = 0; i < twice.size(); ++i)
  {
    // With two seeds per voxel a seed may lie off the centre, by up to half a voxel; rounding
    // gives back its voxel.
    const long voxel = std::lround(twice[i].front()[0]);
    if (i < 36)
    {
      // No voxel may come a second time within the first 36 seeds, so the first round is complete
      // before the second begins.
      EXPECT_EQ(voxels.count(voxel), 0u) << i;
    }
    voxels.insert(voxel);
  }
  for (long v = 2; v < 38; ++v)
    EXPECT_EQ(voxels.count(v), 2u) << v;
}

TEST(StreamlineTrackingFilter, ProbabilityMapCountsStreamlinesPerVoxel)
{
  TubeRun s;
  s.parameters->m_OutputProbMap = true;
  const std::vector<Fiber> fibers = s.Run(); // three identical paths along the axis
  ASSERT_EQ(fibers.size(), All);
  auto map = s.tracker->GetOutputProbabilityMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetLargestPossibleRegion().GetSize()[0], 40u);
  EXPECT_EQ(map->GetPixel({{20, 5, 5}}), 3.0);
  EXPECT_EQ(map->GetPixel({{2, 5, 5}}), 3.0);
  // Inside the tube, 2 voxels off the axis, but no path passes there: the map shows streamlines
  // and not data.
  EXPECT_EQ(map->GetPixel({{20, 7, 5}}), 0.0);
  double total = 0;
  for (std::size_t i = 0; i < map->GetPixelContainer()->Size(); ++i)
    total += map->GetBufferPointer()[i];
  // Each streamline visits every axis voxel from x = 1 to 38 once.
  EXPECT_EQ(total, 3.0 * 38);

  // The poly data holds the same streamlines.
  auto polyData = s.tracker->GetFiberPolyData();
  EXPECT_EQ(polyData->GetNumberOfLines(), 3);
  std::size_t points = 0;
  for (const Fiber &f : fibers)
    points += f.size();
  // Points are not shared between lines, even though the three paths coincide.
  EXPECT_EQ(static_cast<std::size_t>(polyData->GetNumberOfPoints()), points);
}

TEST(StreamlineTrackingFilter, ImagesAreSampledThroughTheirOwnGeometry)
{
  // Data on a 2 mm grid away from the origin; the mask on a 1 mm grid of its own.
  Phantom phantom(20, 6, 6);
  phantom.spacing = 2;
  phantom.origin[0] = -10;
  phantom.origin[1] = 3;
  phantom.origin[2] = 7;
  phantom.tubes.push_back(StraightTube(Vec3(-6, 13, 17), Vec3(1, 0, 0), 30, 5));
  auto handler = MakeHandler(HandlerKind::Tensor, phantom);
  Phantom maskGrid(60, 30, 30);
  // The same place has different indices in the two images: x = 0 is index (0 + 10) / 2 = 5 in the
  // data but 0 + 20 = 20 in the mask.
  maskGrid.origin[0] = -20;
  auto mask = MakeRoi(maskGrid, [](const Vec3 &p) { return p[0] <= 10 ? 1.0f : 0.0f; });

  auto parameters = FixedSeedParameters();
  parameters->m_MinTractLength = 0;
  auto tracker = MakeTracker(*handler, parameters, nullptr);
  tracker->SetMaskImage(mask);
  // On the tube's axis, at the centre of data voxel (5, 5, 5): (13 - 3) / 2 = 5 and (17 - 7) / 2 =
  // 5.
  tracker->SetSeedPoints({Point(0, 13, 17)});
  tracker->Update();
  ASSERT_EQ(tracker->GetTractogram().size(), 1u);
  const Fiber &fiber = tracker->GetTractogram().front();
  EXPECT_FLOAT_EQ(parameters->GetMinVoxelSizeMm(), 2);
  EXPECT_NEAR((ToVec(fiber[1]) - ToVec(fiber[0])).magnitude(), 1.0, 1e-4); // half a voxel of 2 mm
  // The mask's last voxel is at x = 10; the tolerance allows one step of 1 mm.
  EXPECT_NEAR(MaxX({fiber}), 10, 1.01);
  // The mask also covers the other side, so there the streamline runs on past the start of the
  // tube at x = -6.
  EXPECT_LT(std::min(fiber.front()[0], fiber.back()[0]), -6);
}

TEST(StreamlineTrackingFilter, StopFromAnotherThreadReturnsEarlyWithValidStreamlines)
{
  const Phantom phantom = CurvedPhantom();
  auto handler = MakeHandler(HandlerKind::Odf, phantom);
  auto parameters = FixedSeedParameters();
  parameters->m_Mode = P::PROBABILISTIC;
  parameters->m_SeedsPerVoxel = 200; // far more work than the test waits for
  auto seeds = MakeTubeMask(phantom);
  auto tracker = MakeTracker(*handler, parameters, seeds);

  // Lets the watcher end even if the run finishes before it has seen an accepted streamline;
  // otherwise join would wait for ever.
  std::atomic<bool> done{false};
  // Written by the watcher alone and read here only after join, so it needs no lock.
  std::string status;
  std::thread watcher([&] {
    // Stop once the run has accepted some streamlines, reading the status meanwhile.
    while (!done)
    {
      status = tracker->GetStatusText();
      // The second condition is needed because a text from before tracking starts may lack the
      // count altogether and would pass the first.
      if (status.find("Accepted streamlines: 0") == std::string::npos && status.find("Tracking") == 0)
      {
        tracker->SetStopTracking(true);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  tracker->Update();
  done = true;
  watcher.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_LT(seconds, 20.0);
  EXPECT_FALSE(status.empty());
  const auto &fibers = tracker->GetTractogram();
  EXPECT_GT(fibers.size(), 0u);
  EXPECT_LT(fibers.size(), 100000u);
  for (const Fiber &f : fibers)
  {
    ASSERT_GE(f.size(), 2u);
    // Stopping early must not let through streamlines that are shorter than the minimum.
    EXPECT_GE(Length(f), parameters->m_MinTractLength - 1e-3);
  }
  // The poly data has to be built from the accepted streamlines after an early stop too.
  EXPECT_EQ(tracker->GetFiberPolyData()->GetNumberOfLines(), static_cast<vtkIdType>(fibers.size()));
  EXPECT_NE(tracker->GetStatusText().find("Finished"), std::string::npos);
}

TEST(StreamlineTrackingFilter, MissingInputsAreRefused)
{
  TubeRun s;
  // Passes only if Update throws an ITK exception whose description contains the given words, so
  // that each refusal is tied to its own cause.
  auto expectRefused = [](itk::StreamlineTrackingFilter *tracker, const std::string &words) {
    try
    {
      tracker->Update();
      ADD_FAILURE() << "no exception for " << words;
    }
    catch (const itk::ExceptionObject &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(words), std::string::npos) << e.GetDescription();
    }
  };
  auto noHandler = itk::StreamlineTrackingFilter::New();
  noHandler->SetParameters(s.parameters);
  expectRefused(noHandler, "tracking handler");
  auto noParameters = itk::StreamlineTrackingFilter::New();
  noParameters->SetTrackingHandler(s.handler.get());
  expectRefused(noParameters, "parameters");

  s.tracker->SetTrackingHandler(s.handler.get());
  s.tracker->SetParameters(s.parameters);
  s.parameters->m_EpConstraints = P::EPS_IN_TARGET;
  expectRefused(s.tracker, "no target image");
  s.parameters->m_EpConstraints = P::EPS_IN_SEED_AND_TARGET;
  // With a target in place the next refusal can only concern the seeds: this rule needs a seed
  // image, and the seed points do not replace it.
  s.tracker->SetTargetImage(s.Roi([](const Vec3 &) { return 1.0f; }));
  expectRefused(s.tracker, "no seed image");

  vorn::TrackingHandlerTensor empty;
  s.tracker->SetTrackingHandler(&empty);
  // Back to a rule without images, so that the refusal comes from the handler without a tensor
  // image.
  s.parameters->m_EpConstraints = P::NONE;
  expectRefused(s.tracker, "no tensor image");
}

TEST(StreamlineTrackingFilter, DicomPropertiesNameTheRun)
{
  TubeRun s;
  s.Run();
  auto probe = vorn::Image::New();
  s.tracker->SetDicomProperties(probe);
  std::string value;
  // ASSERT, because value is reused: after a failed lookup the comparison would read an old text.
  ASSERT_TRUE(probe->GetPropertyList()->GetStringProperty("DICOM.algo_family_code.meaning", value));
  EXPECT_EQ(value, "Deterministic");
  ASSERT_TRUE(probe->GetPropertyList()->GetStringProperty("DICOM.anatomy.value", value));
  EXPECT_EQ(value, "T-A0095");
  ASSERT_TRUE(probe->GetPropertyList()->GetStringProperty("DICOM.model_code.meaning", value));
  // Follows from the tensor handler that TubeRun uses, as the family above follows from leaving
  // the tracking mode unset.
  EXPECT_EQ(value, "Single Tensor");
}
