// The IVIM filter on one-voxel DWIs built in the test.
#include "vornIVIMFilterInstantiations.h"
#include "vornIVIMTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

using namespace vorn::testing;

namespace
{
  using FilterType = itk::DiffusionIntravoxelIncoherentMotionReconstructionImageFilter<short, float>;

  // Two baselines and 14 weighted volumes. Eight of the weighted b-values are at or below 200 and
  // six above it, which is where the list sizes 14 and 6 and the index 8 expected below come from.
  const std::vector<double> kBValues{0, 0, 10, 20, 40, 80, 110, 140, 170, 200, 300, 400, 500, 600, 800, 1000};
  constexpr double kS0 = 10000;

  struct Truth
  {
    double f, d, dStar;
  };
  // D* is more than ten times D in each of these, so the perfusion part has mostly decayed at high
  // b, and the fits that use only high b-values can still find f and D.
  const Truth kTruths[] = {{0.1, 0.001, 0.02}, {0.25, 0.0015, 0.05}, {0.05, 0.0007, 0.01}};

  // The perfusion part decays with D + D*, not with D* alone. At b = 0 the two fractions add up to
  // 1, so the baseline is kS0; for the first truth about 0.331 of it is left at b = 1000.
  std::vector<double> IvimSignal(const Truth &t, const std::vector<double> &bValues = kBValues)
  {
    return Signal(
        bValues, kS0, [&](double b) { return (1 - t.f) * std::exp(-b * t.d) + t.f * std::exp(-b * (t.d + t.dStar)); });
  }

  // The three maps are read at the first voxel, while the record comes from the filter itself. In
  // an image of several voxels the two can describe different voxels.
  struct Maps
  {
    double f, d, dStar;
    itk::IvimVoxelFitRecord record;
  };

  /** Runs the filter on the DWI and returns the first voxel's maps. */
  Maps FitIvim(DwiType *dwi,
               const std::vector<double> &bValues,
               int method,
               const std::function<void(FilterType *)> &configure = {})
  {
    auto filter = FilterType::New();
    filter->SetInput(dwi);
    filter->SetGradientDirections(Gradients(bValues));
    filter->SetReferenceBValue(1000);
    filter->SetFitMethod(method);
    filter->SetHighBThreshold(200);
    // Runs after the settings above, so a test can override any of them; an empty function leaves
    // them as they are.
    if (configure)
      configure(filter);
    filter->Update();
    const itk::Index<3> first{{0, 0, 0}};
    return {filter->GetOutput(0)->GetPixel(first),
            filter->GetOutput(1)->GetPixel(first),
            filter->GetOutput(2)->GetPixel(first),
            filter->GetVoxelRecord()};
  }

  // Runs a filter that is expected to refuse its input and returns the exception's description.
  // Only Update is guarded, so an exception thrown while configuring is not mistaken for the
  // expected one.
  std::string UpdateError(const std::function<void(FilterType *)> &configure)
  {
    auto filter = FilterType::New();
    configure(filter);
    try
    {
      filter->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    // A missing exception shows up as a text that matches none of the expected messages.
    return "no error";
  }
} // namespace

TEST(IvimFilter, FitMethodsRecoverNoiseFreeParameters)
{
  // Each truth goes through fit methods 0 to 3 on the same image, so a failure in one method alone
  // points at that method and not at the simulated signal.
  for (const Truth &t : kTruths)
  {
    SCOPED_TRACE(::testing::Message() << "f " << t.f << " D " << t.d << " D* " << t.dStar);
    DwiType::Pointer dwi = MakeDwi({IvimSignal(t)});

    const Maps joint = FitIvim(dwi, kBValues, 0);
    EXPECT_NEAR(joint.f, t.f, 0.01);
    EXPECT_NEAR(joint.d, t.d, 0.03 * t.d);
    // D* gets the widest margin because its term fades within the first few b-values and few
    // measurements constrain it; for a truth of 0.02 anything from 0.016 to 0.024 passes.
    EXPECT_NEAR(joint.dStar, t.dStar, 0.2 * t.dStar);

    const Maps fixed = FitIvim(dwi, kBValues, 1, [&](FilterType *filter) { filter->SetFixedDStar(t.dStar); });
    EXPECT_NEAR(fixed.f, t.f, 0.01);
    EXPECT_NEAR(fixed.d, t.d, 0.03 * t.d);
    // The fixed D* must reach the map unchanged. The comparison is in float because the output
    // pixels are float and cannot hold 0.02 exactly as a double does.
    EXPECT_FLOAT_EQ(fixed.dStar, t.dStar);

    const Maps linear = FitIvim(dwi, kBValues, 3);
    EXPECT_NEAR(linear.f, t.f, 0.01);
    EXPECT_NEAR(linear.d, t.d, 0.02 * t.d);

    const Maps twoStep = FitIvim(dwi, kBValues, 2);
    EXPECT_NEAR(twoStep.f, t.f, 0.01);
    EXPECT_NEAR(twoStep.d, t.d, 0.03 * t.d);
    // The margin is one step of the scan, whose points are 0.001 plus multiples of 0.00149. A true
    // D* of 0.02 falls between the points 0.01888 and 0.02037, so an exact match cannot be
    // expected.
    EXPECT_NEAR(twoStep.dStar, t.dStar, 0.00149);
    // The first fit saw the b-values above 200, the D* scan all of them.
    EXPECT_EQ(twoStep.record.firstFitBValues.size(), 6u);
    EXPECT_EQ(twoStep.record.dStarFitBValues.size(), 14u);
  }
}

TEST(IvimFilter, VolumeListsAndNormalisation)
{
  // b0, weighted, b0, weighted: every weighted volume has its own baseline.
  const std::vector<double> alternating{0, 500, 0, 1000};
  const Maps iterated = FitIvim(MakeDwi({{100, 50, 200, 60}}), alternating, 1);
  EXPECT_TRUE(iterated.record.iteratedSequence);
  EXPECT_EQ(iterated.record.baselineIndices, (std::vector<unsigned int>{0, 2}));
  EXPECT_EQ(iterated.record.weightedIndices, (std::vector<unsigned int>{1, 3}));
  EXPECT_DOUBLE_EQ(iterated.record.signalAll[0], 50 / 100.0001);
  // The second weighted volume is divided by the second baseline, giving about 0.3; a shared mean
  // baseline of 150 would give 0.4. The 0.0001 belongs to the expected denominator.
  EXPECT_DOUBLE_EQ(iterated.record.signalAll[1], 60 / 200.0001);

  // Baselines stored at b = 5 along different axes (their one-norms differ)
  // are all baselines; a b = 10 volume beside b = 0 ones stays a measurement.
  const double r = std::sqrt(5.0 / 1000);
  // The length of a gradient carries its b-value: b is the reference 1000 times the squared
  // length. A squared length of 0.005 thus means b = 5, 0.01 means 10 and 0.5 means 500, whatever
  // the direction.
  const std::pair<const char *, std::vector<vnl_vector_fixed<double, 3>>> layouts[] = {
      {"b = 5 along three axes",
       {{r, 0, 0}, {0, r * std::sqrt(0.5), r * std::sqrt(0.5)}, {0, 0, r}, {1, 0, 0}, {0, std::sqrt(0.5), 0}}},
      {"b = 0 and b = 10", {{0, 0, 0}, {0, 0, 0}, {0, std::sqrt(0.01), 0}, {1, 0, 0}, {0, std::sqrt(0.5), 0}}},
  };
  const std::vector<unsigned int> expectedBaselines[] = {{0, 1, 2}, {0, 1}};
  for (unsigned int k = 0; k < 2; ++k)
  {
    SCOPED_TRACE(layouts[k].first);
    auto filter = FilterType::New();
    filter->SetInput(MakeDwi({{1000, 1000, 990, 400, 600}}));
    auto gradients = GradientContainerType::New();
    for (const auto &g : layouts[k].second)
      gradients->push_back(g);
    filter->SetGradientDirections(gradients);
    filter->SetReferenceBValue(1000);
    filter->SetFitMethod(1);
    filter->Update();
    // Volume 2 is the one that changes sides: at b = 5 it joins its equals as a baseline, at b =
    // 10 beside two zeros it does not.
    EXPECT_EQ(filter->GetVoxelRecord().baselineIndices, expectedBaselines[k]);
  }

  // Two baselines 3 and 4: S0 is the integer mean 3. A weighted value equal
  // to the signal threshold is blanked for the fits but kept in signalAll.
  const std::vector<double> twoBaselines{0, 0, 500, 1000, 1500};
  const Maps mean =
      FitIvim(MakeDwi({{3, 4, 3, 2, 1}}), twoBaselines, 1, [](FilterType *filter) { filter->SetSignalThreshold(2); });
  EXPECT_FALSE(mean.record.iteratedSequence);
  EXPECT_DOUBLE_EQ(mean.record.signalAll[0], 3 / 3.0001);
  EXPECT_DOUBLE_EQ(mean.record.signal[0], 3 / 3.0001);
  // Blanking replaces the value in place instead of removing it, so positions in the signal and
  // b-value lists still match.
  EXPECT_DOUBLE_EQ(mean.record.signal[1], itk::IvimBlankMarker);
  EXPECT_DOUBLE_EQ(mean.record.signalAll[1], 2 / 3.0001);
  // The third weighted volume, with a signal of 1 below the threshold, keeps its place in the
  // b-value list as well.
  EXPECT_DOUBLE_EQ(mean.record.bValues[2], 1500);

  // A b-value equal to the high-b threshold is not a high b-value.
  const Maps high = FitIvim(MakeDwi({IvimSignal(kTruths[0])}), kBValues, 2);
  EXPECT_EQ(high.record.highBIndices.front(), 8); // b 300, after 10 ... 200
  EXPECT_EQ(high.record.numHighB, 6);
}

TEST(IvimFilter, EdgeCasesOfTheFits)
{
  const Truth t = kTruths[0];
  // One fit and its expected maps. The configure function may be null, in which case FitIvim uses
  // its own settings.
  struct Case
  {
    const char *name;
    std::vector<double> bValues;
    std::vector<double> voxel;
    int method;
    std::function<void(FilterType *)> configure;
    double f, d, dStar;
  };
  // The relative signal at b = 1000 in the case with one high b-value. D is then -ln(0.5) / 1000,
  // about 0.00069, and f is expected to be 0.
  const double a = 0.5;
  const Case cases[] = {
      // Two usable measurements (the signal threshold takes the third) are too few for three unknowns.
      {"joint fit on two measurements", {0, 100, 1000, 1500}, {1000, 600, 400, 0}, 0, nullptr, 0, 0, 0},
      // One usable high-b measurement: D from it alone.
      {"one high b", {0, 100, 1000, 1500}, {1000, 900, 1000 * a, 0}, 2, nullptr, 0, -std::log(a) / 1000, 0},
      {"unknown method", kBValues, IvimSignal(t), 7, nullptr, 0, 0, 0},
      {"no D* estimate",
       kBValues,
       IvimSignal(t),
       2,
       [](FilterType *filter) { filter->SetEstimateDStar(false); },
       t.f,
       t.d,
       0},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const Maps maps = FitIvim(MakeDwi({c.voxel}), c.bValues, c.method, c.configure);
    EXPECT_NEAR(maps.f, c.f, 0.01);
    EXPECT_NEAR(maps.d, c.d, 0.00003);
    // Compared exactly, because in these cases D* is expected to be a plain 0 and not the result
    // of a fit.
    EXPECT_EQ(maps.dStar, c.dStar);
  }

  // Without the D* estimate the scan's lists stay as they were.
  const Maps noScan =
      FitIvim(MakeDwi({IvimSignal(t)}), kBValues, 2, [](FilterType *filter) { filter->SetEstimateDStar(false); });
  EXPECT_EQ(noScan.record.dStarFitBValues.size(), 0u);

  // A line through the high-b points above exp(-b D) gives f < 0: clamped to 0.
  const std::vector<double> bValues{0, 100, 300, 500, 1000};
  const Maps negative =
      FitIvim(MakeDwi({Signal(bValues, 10000, [](double b) { return b == 0 ? 1.0 : 1.1 * std::exp(-b * 0.001); })}),
              bValues,
              3);
  // The line through the high-b points meets b = 0 at ln(1.1), so 1 - f is 1.1 and the raw f is
  // -0.1. The record keeps this raw value next to the clamped one that goes into the map.
  EXPECT_NEAR(negative.record.fUnclamped, -0.1, 0.002);
  EXPECT_EQ(negative.f, 0);
  EXPECT_EQ(negative.record.f, 0);
}

TEST(IvimFilter, DStarScanPicksTheSmallestErrorAndNeverAPointOffTheGrid)
{
  // The scan is called directly on a hand-made subset, so its result does not depend on any
  // earlier fit of f and D.
  itk::IvimMeasurementSubset subset;
  subset.signal = vnl_vector<double>(2, 0.5);
  subset.bValues = vnl_vector<double>(2, 100);
  subset.count = 2;
  // The signal of D* 0.001 + 10 steps.
  const double dStar = 0.001 + 10 * 0.00149;
  for (unsigned int i = 0; i < 2; ++i)
    subset.signal[i] = 0.9 * std::exp(-100 * 0.001) + 0.1 * std::exp(-100 * (0.001 + dStar));
  // The signal is built with the same D and f that are passed in, and its D* of 0.0159 lies on the
  // grid. The error there is practically zero, which allows so tight a tolerance.
  EXPECT_NEAR(FilterType::ScanDStar(subset, 0.001, 0.1), dStar, 1e-12);

  // f 0: every D* fits equally well, the smallest wins.
  EXPECT_DOUBLE_EQ(FilterType::ScanDStar(subset, 0.001, 0.0), 0.001);

  // No finite error at any grid point: no D*, rather than a negative one.
  subset.signal[0] = std::numeric_limits<double>::quiet_NaN();
  // One NaN among the two measurements is enough to leave no usable error, and the expected answer
  // is then exactly 0.
  EXPECT_EQ(FilterType::ScanDStar(subset, 0.001, 0.1), 0.0);
}

TEST(IvimFilter, RefusesInputsItCannotFit)
{
  const DwiType::Pointer dwi = MakeDwi({IvimSignal(kTruths[0])});
  // The configure function sets up the whole filter, and the message is the full text expected
  // after ITK's own prefix.
  struct Case
  {
    const char *name;
    std::function<void(FilterType *)> configure;
    std::string message;
  };
  // A one-voxel DWI of the b-values (reference 1000) and the fit method.
  auto acquisition = [](const std::vector<double> &bValues, int method) {
    // Captures by value, because the b-values are often a temporary that is gone by the time the
    // loop below calls the function. The signal is a constant 500, as the expected messages depend
    // on the b-values alone.
    return [=](FilterType *filter) {
      filter->SetInput(MakeDwi({std::vector<double>(bValues.size(), 500)}));
      filter->SetGradientDirections(Gradients(bValues));
      filter->SetReferenceBValue(1000);
      filter->SetFitMethod(method);
    };
  };
  // None of these cases sets the high-b threshold, so the messages quote the filter's own 170.
  // Shells are distinct b-values above the baseline: 15, 310, 600, 1000 has three, with 15 serving
  // as the baseline, and 0, 0, 1000 has one.
  const Case cases[] = {
      {"every direction alike",
       [&](FilterType *filter)
       {
         filter->SetInput(MakeDwi({{1, 2, 3}}));
         filter->SetGradientDirections(Gradients({0, 0, 0}));
         filter->SetReferenceBValue(1000);
       },
       "Only one b-value supplied. At least two needed for IVIM fit."},
      {"no baseline", acquisition({1000, 1000, 1000}, 1), "An IVIM fit needs a baseline (b <= 20); the lowest b-value of the DWI is 1000."},
      {"no low b-value for D*, fit type 2",
       acquisition({15, 310, 600, 1000}, 2),
       "The IVIM fit of D and f above the b-threshold needs at least two shells above it, and the fit of D* after "
       "it at least one between the baseline and the b-threshold; the DWI has 3 shells (b = 310, 600, 1000) above "
       "the baseline, 0 of them at or below the b-threshold (170)."},
      {"one b-value above the threshold, fit type 3",
       acquisition({0, 50, 1000}, 3),
       "The IVIM fit of D and f above the b-threshold needs at least two shells above it, and the fit of D* after "
       "it at least one between the baseline and the b-threshold; the DWI has 2 shells (b = 50, 1000) above the "
       "baseline, 1 of them at or below the b-threshold (170)."},
      {"two b-values for the joint fit",
       acquisition({0, 50, 1000}, 0),
       "The joint IVIM fit of f, D and D* needs at least three shells above the baseline, at least one of them at "
       "or below the b-threshold, where D* shows; the DWI has 2 shells (b = 50, 1000) above the baseline, 1 of "
       "them at or below the b-threshold (170)."},
      {"one b-value with D* fixed",
       acquisition({0, 0, 1000}, 1),
       "The IVIM fit of f and D with D* fixed needs at least two shells above the baseline; the DWI has 1 shell "
       "(b = 1000) above the baseline, 0 of them at or below the b-threshold (170)."},
      {"no gradient table",
       [&](FilterType *filter)
       {
         filter->SetInput(dwi);
         filter->SetReferenceBValue(1000);
       },
       "No gradient directions set; the DWI has 16 volumes."},
      {"table shorter than the DWI",
       [&](FilterType *filter)
       {
         filter->SetInput(dwi);
         filter->SetGradientDirections(Gradients({0, 500, 1000}));
         filter->SetReferenceBValue(1000);
       },
       "The gradient table has 3 directions but the DWI has 16 volumes."},
      {"no reference b-value",
       [&](FilterType *filter)
       {
         filter->SetInput(dwi);
         filter->SetGradientDirections(Gradients(kBValues));
       },
       "The reference b-value is -1; set the DWI's reference b-value before Update."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // ITK's usual form: class, address, message.
    const std::string error = UpdateError(c.configure);
    // The object's address differs between runs, so only the text before it and the text after it
    // are compared. A result of 0 from rfind with start 0 means that the string begins with the
    // prefix.
    EXPECT_EQ(error.rfind("ITK ERROR: DiffusionIntravoxelIncoherentMotionReconstructionImageFilter(0x", 0), 0u)
        << error;
    const std::string tail = "): " + c.message;
    // The size test comes first because the subtraction is unsigned: for a shorter error it would
    // wrap around, and compare would throw instead of reporting a failure.
    EXPECT_TRUE(error.size() > tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
        << error;
  }
}

TEST(IvimFilter, RunsAsOneWorkUnitAndFitsEveryVoxel)
{
  auto filter = FilterType::New();
  filter->SetNumberOfWorkUnits(8);
  // A request for more work units has no effect. The filter keeps a single voxel record, which
  // several units would overwrite in turn.
  EXPECT_EQ(filter->GetNumberOfWorkUnits(), 1u);

  // Voxels of different truths in one image: each gets its own values, and
  // the record describes the last one.
  const Maps maps =
      FitIvim(MakeDwi({IvimSignal(kTruths[0]), IvimSignal(kTruths[1]), IvimSignal(kTruths[2])}, {{3, 1, 1}}),
              kBValues,
              1,
              [](FilterType *filter)
              {
                // This is the true D* of the first voxel only; the other two are fitted with a D*
                // that does not match their signal.
                filter->SetFixedDStar(0.02);
                filter->SetNumberOfWorkUnits(4);
              });
  EXPECT_NEAR(maps.f, kTruths[0].f, 0.01);
  // The last voxel's true D* is 0.01, half the fixed value, so its D is slightly off and gets a
  // margin of 10 percent instead of the 3 percent used for a matching D*.
  EXPECT_NEAR(maps.record.d, kTruths[2].d, 0.1 * kTruths[2].d);
}

TEST(IvimFilter, RegularizedMethodRefinesTheHighBFit)
{
  // A 3x3x3 image of one truth: the first fit is exact up to the perfusion
  // left at high b, the refinement keeps it there and writes D* 0.
  const Truth t{0.1, 0.001, 0.02};
  // Capturing must begin before Update, since the refinement writes its progress to standard
  // output while it runs.
  CaptureStdout capture;
  auto filter = FilterType::New();
  filter->SetInput(MakeDwi({IvimSignal(t)}, {{3, 3, 3}}));
  filter->SetGradientDirections(Gradients(kBValues));
  filter->SetReferenceBValue(1000);
  filter->SetFitMethod(4);
  filter->SetHighBThreshold(200);
  filter->SetRegularizationIterations(3);
  filter->Update();
  const std::string out = capture.Stop();
  // The line of the last step proves that all three requested steps ran, as the lines are written
  // in order after each step.
  EXPECT_NE(out.find("Iteration 3/3"), std::string::npos);
  EXPECT_NE(out.find("setting "), std::string::npos);

  // Three of a corner voxel's six face neighbours lie outside the image, so this position also
  // covers the border handling. A wrong value taken from outside would pull D away from the truth.
  const itk::Index<3> corner{{0, 0, 0}};
  EXPECT_NEAR(filter->GetOutput(0)->GetPixel(corner), t.f, 0.01);
  EXPECT_NEAR(filter->GetOutput(1)->GetPixel(corner), t.d, 0.03 * t.d);
  // Each update step writes a literal 0 here, so the comparison can be exact.
  EXPECT_EQ(filter->GetOutput(2)->GetPixel(corner), 0);
  const itk::IvimVoxelFitRecord record = filter->GetVoxelRecord();
  EXPECT_NEAR(record.d, t.d, 0.03 * t.d);
  EXPECT_EQ(record.firstFitBValues.size(), 6u);
  EXPECT_EQ(record.signalAll.size(), 14u);
}

TEST(IvimFilter, VerboseOutputAndPrintout)
{
  CaptureStdout capture;
  // Only the printed text matters here; the returned maps are ignored.
  FitIvim(MakeDwi({{100, 50, 200, 60}}), {0, 500, 0, 1000}, 1, [](FilterType *filter) { filter->SetVerbose(true); });
  const std::string out = capture.Stop();
  // The list names the weighted b-values only, so the two zeros of the sequence do not appear in
  // it.
  EXPECT_NE(out.find("ref bval: 1000; b-values: 500; 1000; \n"), std::string::npos) << out;
  EXPECT_NE(out.find("Iterating b0 and diffusion weighted aquisition detected. Weighting each weighted measurement "
                     "with its own b0."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("One Thread finished reconstruction\n"), std::string::npos) << out;

  auto filter = FilterType::New();
  std::ostringstream printout;
  // Printing must work on a filter that has just been created, before any gradient directions
  // exist; the expected text stands in for the absent container.
  filter->Print(printout);
  EXPECT_NE(printout.str().find("GradientDirectionContainer: (Gradient directions not set)"), std::string::npos);
  EXPECT_STREQ(filter->GetNameOfClass(), "DiffusionIntravoxelIncoherentMotionReconstructionImageFilter");
}
