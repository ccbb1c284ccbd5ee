/*
 * Runs GibbsFilter end to end on small synthetic images and checks its results, state flags, log
 * records and console output. SmallFilter prepares a quick run and RunQuietly executes it with the
 * progress display swallowed, while CapturingLogBackend collects the messages to compare. Where a
 * stop has to hit an exact moment, ActOnRecord fires a callback on a chosen log message instead of
 * relying on timing. Two public flags carry the control between filter and caller: m_AbortTracking
 * ends a run and reads true after it, and m_BuildFibers is a request that the filter clears once
 * it is served or the run is over.
 */
#include "vornGibbsTestSupport.h"
#include "vornTestCaptureStdout.h"
#include "vornTestTemporaryDirectory.h"

#include "vornException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace vorn::testing;

namespace
{
  /** A filter on a small bundle that skips the weight estimation. */
  GibbsFilter::Pointer SmallFilter(double iterations = 0)
  {
    auto filter = GibbsFilter::New();
    filter->SetOdfImage(SmallOdf());
    // A non-zero weight is what switches the estimation off. Tests that need the estimation set
    // the weight back to 0.
    filter->SetParticleWeight(0.001f);
    filter->SetIterations(iterations);
    filter->SetRandomSeed(0);
    return filter;
  }

  void RunQuietly(GibbsFilter *filter)
  {
    // The capture ends with this scope, also when Update throws, which the refusal tests below
    // depend on.
    CaptureStdout quiet;
    filter->Update();
  }
} // namespace

TEST(GibbsTrackingFilter, CentresTheOdfsOfTheCallersImageOnlyWhenAsked)
{
  auto odf = SmallOdf(4);
  itk::Vector<float, 252> flat;
  // A constant ODF has an exact answer: 252 * 0.25 = 63 and the mean 0.25 are both representable
  // in binary, so centring must leave exactly 0 and the comparison below needs no tolerance.
  flat.Fill(0.25f);
  odf->SetPixel({{0, 0, 0}}, flat);
  // Held by value, so it still has the old numbers after the filter has written into the image.
  const auto before = odf->GetPixel({{2, 2, 2}});

  auto filter = SmallFilter();
  filter->SetOdfImage(odf);
  RunQuietly(filter);
  EXPECT_EQ(odf->GetPixel({{2, 2, 2}}), before); // worked on a copy

  filter = SmallFilter();
  filter->SetOdfImage(odf);
  // Without the duplicate the filter centres the caller's own pixels, so the effects can be read
  // from odf afterwards.
  filter->SetDuplicateImage(false);
  RunQuietly(filter);
  for (int d = 0; d < 252; ++d)
    EXPECT_EQ(odf->GetPixel({{0, 0, 0}})[d], 0.0f);
  itk::ImageRegionConstIterator<OdfImage> it(odf, odf->GetLargestPossibleRegion());
  for (; !it.IsAtEnd(); ++it)
  {
    double sum = 0, magnitude = 0;
    for (int d = 0; d < 252; ++d)
    {
      sum += it.Get()[d];
      magnitude += std::abs(it.Get()[d]);
    }
    // The bound grows with the size of the values, because rounding in 252 floats does too: a
    // magnitude of 40 allows 4e-4. The max keeps 1e-5 for all-zero ODFs, where a purely relative
    // bound would be 0.
    EXPECT_LE(std::abs(sum), 1e-5 * std::max(1.0, magnitude));
  }
  // Shows that the run really changed this voxel. Otherwise an image that was centred from the
  // start would pass the loop above.
  EXPECT_NE(odf->GetPixel({{2, 2, 2}}), before);
}

TEST(GibbsTrackingFilter, DerivesLengthAndWidthFromTheSmallestSpacingOnlyWhenZero)
{
  auto odf = SmallOdf(4);
  OdfImage::SpacingType spacing;
  spacing[0] = 2;
  spacing[1] = 2;
  // One axis differs so that the choice of the smallest spacing shows: 1.5 * 2 = 3 for the length
  // and 0.5 * 2 = 1 for the width, where 2.5 would have given 3.75 and 1.25.
  spacing[2] = 2.5;
  odf->SetSpacing(spacing);
  auto filter = SmallFilter();
  filter->SetOdfImage(odf);
  RunQuietly(filter);
  EXPECT_FLOAT_EQ(filter->GetParticleLength(), 3.0f);
  EXPECT_FLOAT_EQ(filter->GetParticleWidth(), 1.0f);
  EXPECT_FLOAT_EQ(filter->GetParticleWeight(), 0.001f);

  // Values set by the caller must survive the run unchanged, since only 0 means automatic.
  filter = SmallFilter();
  filter->SetParticleLength(2.5f);
  filter->SetParticleWidth(0.7f);
  RunQuietly(filter);
  EXPECT_FLOAT_EQ(filter->GetParticleLength(), 2.5f);
  EXPECT_FLOAT_EQ(filter->GetParticleWidth(), 0.7f);
}

TEST(GibbsTrackingFilter, WeightTrialRuleAndTemperatureSchedule)
{
  const float w = 0.006f;
  EXPECT_FLOAT_EQ(GibbsFilter::NextWeightTrial(0.01f, 0), 0.005f);
  // Below 1000 the weight is halved whatever the count; from 1000 on the factor is n / 3000. The
  // rows 999 and 1000 pin the jump from 1/2 down to 1/3, and 3000 is the count at which the weight
  // stays as it is. For n = 2400 the trial is 0.006 * 0.8 = 0.0048.
  const struct
  {
    int n;
    float factor;
  } rules[] = {{500, 0.5f}, {999, 0.5f}, {1000, 1.0f / 3}, {1500, 0.5f}, {2400, 0.8f}, {3000, 1.0f}};
  for (const auto &rule : rules)
    EXPECT_NEAR(GibbsFilter::NextWeightTrial(w, rule.n), w * rule.factor, 1e-9) << rule.n;

  // alpha is the logarithm of end over start, here ln(0.01), about -4.605. The checks fit start *
  // exp(alpha * step / total): the last step gives 0.1 * 0.01 = 0.001, and step 1 of 1e9 is still
  // practically 0.1.
  const float alpha = static_cast<float>(std::log(static_cast<double>(0.001f / 0.1f)));
  EXPECT_FLOAT_EQ(GibbsFilter::AnnealingTemperature(0.1f, alpha, 1e9, 1e9), 0.001f);
  EXPECT_NEAR(GibbsFilter::AnnealingTemperature(0.1f, alpha, 1, 1e9), 0.1f, 1e-7);
  EXPECT_FLOAT_EQ(GibbsFilter::AnnealingTemperature(0.5f, std::log(0.02f / 0.5f), 777, 777), 0.02f);
}

TEST(GibbsTrackingFilter, LogsTheParameterBlockAndSummary)
{
  CapturingLogBackend log;
  auto filter = SmallFilter();
  // Far too many steps to finish in a test; the run ends only through the stop below.
  filter->SetIterations(1e9);
  // A negative threshold has to appear as 0 in the logged block.
  filter->SetCurvatureThreshold(-0.5f);
  filter->SetRandomSeed(-1);
  filter->SetMinFiberLength(12);
  // Stopped as soon as the block starts: no annealing step.
  ActOnRecord stop("----------------------------------------", [&] { filter->SetAbortTracking(true); });
  CaptureStdout out;
  filter->Update();
  const std::string printed = out.Stop();

  const std::vector<std::string> texts = Messages(log.Records());
  auto at = std::find(texts.begin(), texts.end(), "----------------------------------------");
  ASSERT_NE(at, texts.end());
  // Two rulers with ten parameter lines between them. The search returns the first ruler, so the
  // copy starts at the top of the block.
  const std::vector<std::string> block(at, at + 12);
  // Length 1.5 and width 0.5 were not set by the test: they are the automatic values, logged after
  // they have been derived.
  const std::vector<std::string> expected = {"----------------------------------------",
                                             "Iterations: 1e+09",
                                             "Particle length: 1.5",
                                             "Particle width: 0.5",
                                             "Particle weight: 0.001",
                                             "Start temperature: 0.1",
                                             "End temperature: 0.001",
                                             "In/Ex balance: 0",
                                             "Min. fiber length: 12",
                                             "Curvature threshold: 0",
                                             "Random seed: -1",
                                             "----------------------------------------"};
  EXPECT_EQ(block, expected);
  const auto finished = FindRecord(log, "GibbsTrackingFilter: finished gibbs tracking in ");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->message, "GibbsTrackingFilter: finished gibbs tracking in 0h, 0m and 0s");
  EXPECT_EQ(finished->functionName, "GenerateData");
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: preparation of the data took 0m and 0s"));
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: 0 fibers accepted"));
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: no filename specified to save parameters"));
  // A stop by the user is not a failure: no step was done, yet the state stays valid and the
  // summary is logged.
  EXPECT_EQ(filter->GetCurrentStep(), 0);
  EXPECT_TRUE(filter->GetValidState());
  // The scale is printed before the first step, and without steps no mark follows it.
  EXPECT_EQ(printed,
            "\n0%   10   20   30   40   50   60   70   80   90   100%\n"
            "|----|----|----|----|----|----|----|----|----|----|\n");
}

TEST(GibbsTrackingFilter, ZeroIterationsPrintTheScaleAndBuildNoFibers)
{
  CapturingLogBackend log; // keeps the records off standard output
  auto filter = SmallFilter(0);
  CaptureStdout out;
  filter->Update();
  EXPECT_EQ(out.Stop(),
            "\n0%   10   20   30   40   50   60   70   80   90   100%\n"
            "|----|----|----|----|----|----|----|----|----|----|\n");
  // A run without steps still delivers an empty result object, unlike a refused run, which leaves
  // the pointer null.
  ASSERT_NE(filter->GetFiberPolyData(), nullptr);
  EXPECT_EQ(filter->GetNumAcceptedFibers(), 0);
  // Nobody asked for a stop here. The flag is also raised by a normal end, so others can tell from
  // it that no run is active.
  EXPECT_TRUE(filter->m_AbortTracking);
  EXPECT_FALSE(filter->m_BuildFibers);

  // A full run prints all 51 marks.
  filter = SmallFilter(5000);
  CaptureStdout full;
  filter->Update();
  const std::string printed = full.Stop();
  // One mark for each character of the scale: 11 bars and 10 groups of 4 dashes make 51, that is
  // one at 0% and one for every further 2%.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '*'), 51);
  EXPECT_EQ(filter->GetCurrentStep(), 5000);
}

TEST(GibbsTrackingFilter, KeepsResamplesOrMakesTheMask)
{
  const std::string generating = "GibbsTrackingFilter: generating default mask image";
  const std::string resampling = "GibbsTrackingFilter: resampling mask image";
  {
    // Each case has its own scope and backend, so messages of one run cannot satisfy the checks of
    // another.
    CapturingLogBackend log;
    RunQuietly(SmallFilter());
    EXPECT_TRUE(Logged(log, generating));
    EXPECT_FALSE(Logged(log, resampling));
  }
  {
    // Same grid, other origin: used as it is.
    Phantom phantom(8, 8, 8);
    // If the mask were matched by position, a shift of 30 along x would move it off the volume
    // altogether.
    phantom.origin[0] = 30;
    auto mask = MakeImage<FloatImage>(phantom);
    mask->FillBuffer(1);
    CapturingLogBackend log;
    auto filter = SmallFilter();
    filter->SetMaskImage(mask);
    RunQuietly(filter);
    EXPECT_FALSE(Logged(log, generating));
    EXPECT_FALSE(Logged(log, resampling));
    EXPECT_TRUE(filter->GetValidState());
  }
  {
    // A coarser mask over half of the volume is resampled onto the ODF grid.
    Phantom phantom(2, 4, 4);
    phantom.spacing = 2;
    // With voxels of size 2 the first centre lies at 0.5, so the mask spans -0.5 to 3.5 in x and
    // -0.5 to 7.5 in y and z. That covers the voxels 0 to 3 of 8 along x.
    phantom.origin[0] = phantom.origin[1] = phantom.origin[2] = 0.5;
    auto mask = MakeImage<FloatImage>(phantom);
    mask->FillBuffer(1);
    CapturingLogBackend log;
    auto filter = SmallFilter(200000);
    filter->SetMaskImage(mask);
    // Short fibers count as well, so that there are points to check.
    filter->SetMinFiberLength(0);
    RunQuietly(filter);
    EXPECT_TRUE(Logged(log, resampling));
    EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: resampling finished"));
    vtkPolyData *fibers = filter->GetFiberPolyData();
    // An empty result would let the loop below pass without checking anything. Its limit of 4.6
    // leaves about one voxel beyond the mask edge at 3.5.
    ASSERT_GT(fibers->GetNumberOfPoints(), 0);
    for (vtkIdType k = 0; k < fibers->GetNumberOfPoints(); ++k)
      EXPECT_LT(fibers->GetPoint(k)[0], 4.6) << "outside the resampled mask";
  }
}

TEST(GibbsTrackingFilter, AnotherThreadReadsStatusGetsIntermediateFibersAndStops)
{
  const OrientedPhantom o(StraightPhantom());
  auto filter = MakeGibbsFilter(o, 1e9);
  std::atomic<bool> served{false};
  // The start values differ on purpose: if the watcher never gets to its readings, -1 and -2 do
  // not match and the comparison fails. A missing result gives -3.
  std::atomic<int> intermediateFibers{-1};
  std::atomic<int> intermediateLines{-2};
  std::thread watcher([&] {
    while (filter->GetCurrentStep() < 300000)
      std::this_thread::yield();
    EXPECT_GE(filter->GetNumParticles(), 0);
    EXPECT_GE(filter->GetProposalAcceptance(), 0.0f);
    EXPECT_EQ(filter->GetIterations(), 1e9);
    // Inside the lambda ASSERT only leaves the lambda. The test body still joins the thread and
    // then finds served false.
    ASSERT_FALSE(filter->m_AbortTracking);
    // The watcher raises the flag and the tracking thread clears it after building. The fibers may
    // be read only after that.
    filter->m_BuildFibers = true;
    while (filter->m_BuildFibers)
      std::this_thread::yield();
    {
      // Released before the stop: the final build replaces these fibers.
      vtkSmartPointer<vtkPolyData> fibers = filter->GetFiberPolyData();
      // Read before the stop is requested, so that count and lines belong to the same intermediate
      // build.
      intermediateFibers = filter->GetNumAcceptedFibers();
      intermediateLines = fibers ? static_cast<int>(fibers->GetNumberOfLines()) : -3;
    }
    served = true;
    filter->SetAbortTracking(true);
  });
  RunQuietly(filter);
  watcher.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(intermediateFibers.load(), intermediateLines.load());
  EXPECT_LT(filter->GetCurrentStep(), 1e9);
  EXPECT_TRUE(filter->GetValidState());
  EXPECT_TRUE(filter->m_AbortTracking);
  EXPECT_FALSE(filter->m_BuildFibers);
  EXPECT_EQ(filter->GetNumAcceptedFibers(), filter->GetFiberPolyData()->GetNumberOfLines());

  // A request that no annealing step serves is released when the run ends.
  filter = SmallFilter(0);
  filter->m_BuildFibers = true;
  std::thread waiting([&] {
    while (filter->m_BuildFibers)
      std::this_thread::yield();
  });
  RunQuietly(filter);
  // A flag left set would keep the thread spinning and this join would never return.
  waiting.join();
  EXPECT_FALSE(filter->m_BuildFibers);
}

TEST(GibbsTrackingFilter, StopDuringThePreparationIsKept)
{
  // Pressed while the weight is being estimated: no trial, no annealing, but
  // the run ends normally with its (empty) final fibers.
  for (const char *moment : {"GibbsTrackingFilter: estimating particle weight",
                             "GibbsTrackingFilter: generating default mask image"})
  {
    CapturingLogBackend log;
    auto filter = SmallFilter(1e6);
    // Zero brings back the estimation that SmallFilter switches off, so the first message is
    // logged at all.
    filter->SetParticleWeight(0);
    ActOnRecord stop(moment, [&] { filter->SetAbortTracking(true); });
    RunQuietly(filter);
    EXPECT_TRUE(filter->GetValidState()) << moment;
    // The stop came before annealing, and the start of that phase must not reset it: none of the
    // 1e6 steps may run.
    EXPECT_EQ(filter->GetCurrentStep(), 0) << moment;
    EXPECT_EQ(filter->GetNumAcceptedFibers(), 0) << moment;
    EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: 0 fibers accepted")) << moment;
  }
}

TEST(GibbsTrackingFilter, BoundsTheWeightEstimationOnSmallMasks)
{
  Phantom phantom(8, 8, 8);
  auto mask = MakeImage<FloatImage>(phantom);
  // Two neighbouring voxels are too little for the estimation to reach its goal, so only the limit
  // on the trials can end it.
  mask->SetPixel({{4, 4, 4}}, 1);
  mask->SetPixel({{5, 4, 4}}, 1);
  CapturingLogBackend log;
  auto filter = SmallFilter(1000);
  filter->SetParticleWeight(0);
  filter->SetMaskImage(mask);
  RunQuietly(filter);
  ASSERT_TRUE(filter->GetValidState());
  // Replays the expected result: every trial counts 0 and halves the weight, giving 0.01, 0.005,
  // 0.0025 and so on up to MaxWeightTrials.
  float w = 0.01f;
  for (int trial = 0; trial < GibbsFilter::MaxWeightTrials; ++trial)
    w = GibbsFilter::NextWeightTrial(w, 0);
  EXPECT_FLOAT_EQ(filter->GetParticleWeight(), w);
  const auto warning = FindRecord(log, "GibbsTrackingFilter: the mask holds no more than");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->level, vorn::Warn);
  EXPECT_EQ(warning->functionName, "EstimateParticleWeight");
  EXPECT_TRUE(Logged(log, "GibbsTrackingFilter: finished estimating particle weight"));
}

TEST(GibbsTrackingFilter, RefusesRunsItCannotDo)
{
  {
    // No ODF image is set. The exception must still leave the flags as after any ended run.
    auto filter = GibbsFilter::New();
    EXPECT_THROW(RunQuietly(filter), itk::ExceptionObject);
    EXPECT_FALSE(filter->GetValidState());
    EXPECT_TRUE(filter->m_AbortTracking);
  }
  // Tables that cannot be loaded, before or after the weight estimation.
  for (float weight : {0.0f, 0.001f})
  {
    TemporaryDirectory empty;
    auto filter = SmallFilter(100);
    filter->SetParticleWeight(weight);
    filter->SetLutPath(empty.Path().string());
    // A pending request has to be released on the exception path too, or a thread waiting for the
    // fibers would never wake up.
    filter->m_BuildFibers = true;
    try
    {
      RunQuietly(filter);
      ADD_FAILURE() << "no exception";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("Unable to load lookup tables."), std::string::npos);
    }
    EXPECT_FALSE(filter->GetValidState());
    EXPECT_TRUE(filter->m_AbortTracking);
    EXPECT_FALSE(filter->m_BuildFibers);
  }
  // Setter values that cannot run.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // These values end in a logged error and an invalid state, not in an exception. NaN has its own
  // rows because each ordered comparison with it is false, so a plain "x <= 0" check lets it
  // through.
  const struct
  {
    const char *what;
    std::function<void(GibbsFilter *)> set;
  } cases[] = {{"negative iterations", [](GibbsFilter *f) { f->SetIterations(-5); }},
               {"infinite iterations", [](GibbsFilter *f) { f->SetIterations(1.0 / 0.0); }},
               {"zero start temperature", [](GibbsFilter *f) { f->SetStartTemperature(0); }},
               {"NaN end temperature", [nan](GibbsFilter *f) { f->SetEndTemperature(nan); }},
               {"NaN width", [nan](GibbsFilter *f) { f->SetParticleWidth(nan); }}};
  for (const auto &c : cases)
  {
    CapturingLogBackend log;
    auto filter = SmallFilter(100);
    c.set(filter);
    RunQuietly(filter);
    EXPECT_FALSE(filter->GetValidState()) << c.what;
    const auto error = FindRecord(log, "GibbsTrackingFilter: invalid parameters: ");
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->level, vorn::Error);
    EXPECT_FALSE(FindRecord(log, "GibbsTrackingFilter: finished gibbs tracking")) << c.what;
  }
  // A negative length reaches the grid, which refuses it.
  CapturingLogBackend log;
  auto filter = SmallFilter(100);
  filter->SetParticleLength(-1);
  RunQuietly(filter);
  EXPECT_FALSE(filter->GetValidState());
  const auto error =
    FindRecord(log, "Particle grid allocation failed. Not enough memory? Try to increase the particle length.");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->level, vorn::Error);
  EXPECT_EQ(filter->GetFiberPolyData(), nullptr);
}
