// Which acquisitions the IVIM fit types and the kurtosis fit accept: counted in
// shells by the toolkit's one rule (vorn::GroupShells: b-values close by their
// size are one shell), so a scanner's jittered single shell is refused by every
// fit type, and the IVIM protocols of many close low b-values are fitted.
#include "vornFitAppsTestDwi.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"

#include <itkImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace vorn::testing;

namespace shell_rule_test
{
  /** A 2x2x1 DWI of an IVIM-like decay at the b-values. */
  void WriteDwi(const std::string &path, const std::vector<double> &bValues)
  {
    WriteFitTestDwi(
        path,
        bValues,
        [](double b, std::size_t v) { return (0.9 * std::exp(-b * 0.001) + 0.1 * std::exp(-b * 0.021)) * (1 + 0.01 * v); },
        itk::Size<3>{{2, 2, 1}});
  }
} // namespace shell_rule_test

TEST(FitAppsShellRule, EveryFitCountsShellsByTheOneRule)
{
  using namespace shell_rule_test;
  TemporaryDirectory folder;
  // DIPY's small_64D: one shell jittered over b = 987 ... 1003 beside a baseline.
  std::vector<double> jittered{0};
  for (double b = 987; b <= 1003; ++b)
    jittered.push_back(b);
  const std::vector<double> twoShells{0, 0, 995, 1000, 1005, 1990, 2000, 2010};
  // DIPY's small_101D: a baseline at b = 15, nothing below 310, b-values 20 to 65 s/mm² apart.
  const std::vector<double> like101D{15, 310, 330, 595, 615, 640, 900, 950, 1230, 1270, 1495, 1520, 1585};
  // Four shells, two of them below the b-threshold 170.
  const std::vector<double> withLowShell{0, 0, 50, 100, 1000, 1000, 3000, 3000};
  const struct
  {
    const char *name;
    std::vector<double> bValues;
  } acquisitions[] = {{"jittered", jittered},
                      {"two_shells", twoShells},
                      {"like_101D", like101D},
                      {"low_shell", withLowShell}};
  for (const auto &a : acquisitions)
    WriteDwi(folder.File(std::string(a.name) + ".nrrd"), a.bValues);

  const std::string joint = "The joint IVIM fit of f, D and D* needs at least three shells above the baseline, at "
                            "least one of them at or below the b-threshold, where D* shows; the DWI has ";
  const std::string fixed = "The IVIM fit of f and D with D* fixed needs at least two shells above the baseline; "
                            "the DWI has ";
  const std::string highB = "The IVIM fit of D and f above the b-threshold needs at least two shells above it, and "
                            "the fit of D* after it at least one between the baseline and the b-threshold; the DWI "
                            "has ";
  const std::string kurtosis = "A kurtosis fit of D and K needs a baseline (b <= 20) and at least two "
                               "diffusion-weighted shells, or at least three shells with the baselines omitted; the "
                               "DWI has ";
  const std::string oneShell = "1 shell (b = 995) above the baseline, 0 of them at or below the b-threshold (170).";
  const std::string two = "2 shells (b = 1000, 2000) above the baseline, 0 of them at or below the b-threshold (170).";
  const std::string many =
      "12 shells (b = 310, 330, 595, 615, 640, 900, 950, 1230, 1270, 1495, 1520, 1585) above the baseline, 0 of "
      "them at or below the b-threshold (170).";
  // The fit: "0" to "3" the IVIM fit type, "K" the kurtosis fit; an empty message: fitted.
  const struct
  {
    const char *acquisition;
    const char *fit;
    std::string message;
  } cases[] = {
      {"jittered", "0", joint + oneShell},
      {"jittered", "1", fixed + oneShell},
      {"jittered", "2", highB + oneShell},
      {"jittered", "3", highB + oneShell},
      {"jittered", "K", kurtosis + "a baseline and 1 shell (b = 995)."},
      {"two_shells", "0", joint + two},
      {"two_shells", "1", ""},
      {"two_shells", "2", highB + two},
      {"two_shells", "3", highB + two},
      {"two_shells", "K", ""},
      {"like_101D", "0", joint + many},
      {"like_101D", "1", ""},
      {"like_101D", "2", highB + many},
      {"like_101D", "3", highB + many},
      {"like_101D", "K", ""},
      {"low_shell", "0", ""},
      {"low_shell", "1", ""},
      {"low_shell", "2", ""},
      {"low_shell", "3", ""},
      {"low_shell", "K", ""},
  };
  for (const auto &c : cases)
  {
    const std::string input = folder.File(std::string(c.acquisition) + ".nrrd");
    const std::string prefix = folder.File(std::string(c.acquisition) + "_" + c.fit);
    SCOPED_TRACE(std::string(c.acquisition) + " with fit " + c.fit);
    const bool isKurtosis = std::string(c.fit) == "K";
    const ProgramResult run =
        isKurtosis ? RunProgram(BuiltProgram("VornDiffusionKurtosisFit"), {"-i", input, "-o", prefix})
                   : RunProgram(BuiltProgram("VornDiffusionIvimFit"), {"-i", input, "-o", prefix, "--fit_type", c.fit});
    const std::string firstMap = prefix + (isKurtosis ? "_ADC_map.nrrd" : "_Dstar_map.nrrd");
    if (c.message.empty())
    {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(std::filesystem::exists(firstMap));
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot fit " + input + ": " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(firstMap));
  }
}

TEST(FitAppsShellRule, IvimProtocolsOfCloseLowBValuesFitTheKnownAnswer)
{
  using namespace shell_rule_test;
  TemporaryDirectory folder;
  // b = 0, 50, 100 ... 1000; and steps of 10 at low b (10 and 20 are baselines by the rule, measurements of the fit).
  std::vector<double> even;
  for (double b = 0; b <= 1000; b += 50)
    even.push_back(b);
  const std::vector<double> lowSteps{0, 10, 20, 30, 50, 80, 100, 150, 200, 300, 400, 500, 600, 800, 1000};
  // Truth: f, D and a D* equal to the fixed D* of fit type 1, so that every fit type can meet it.
  const double f = 0.1, d = 0.001, dStar = 0.06, k = 1.0;
  const auto ivim = [&](double b, std::size_t) { return (1 - f) * std::exp(-b * d) + f * std::exp(-b * (d + dStar)); };
  const auto kurtosis = [&](double b, std::size_t) { return std::exp(-b * d + b * b * d * d * k / 6); };
  const auto loadCentre = [](const std::string &path)
  {
    itk::Image<double, 3>::Pointer map;
    vorn::CastToItkImage(vorn::IOUtil::Load<vorn::Image>(path).GetPointer(), map);
    return map->GetPixel({{1, 1, 0}});
  };
  for (const auto &protocol : {std::make_pair("even", even), std::make_pair("low_steps", lowSteps)})
  {
    const std::string ivimDwi = folder.File(std::string(protocol.first) + "_ivim.nrrd");
    const std::string kurtosisDwi = folder.File(std::string(protocol.first) + "_dki.nrrd");
    WriteFitTestDwi(ivimDwi, protocol.second, ivim, itk::Size<3>{{3, 3, 1}});
    WriteFitTestDwi(kurtosisDwi, protocol.second, kurtosis, itk::Size<3>{{3, 3, 1}});
    for (const std::string type : {"0", "1", "2", "3"})
    {
      SCOPED_TRACE(std::string(protocol.first) + " with IVIM fit type " + type);
      const std::string prefix = folder.File(std::string(protocol.first) + "_" + type);
      const ProgramResult run =
          RunProgram(BuiltProgram("VornDiffusionIvimFit"), {"-i", ivimDwi, "-o", prefix, "--fit_type", type});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_NEAR(loadCentre(prefix + "_f_map.nrrd"), f, 0.02 * f);
      EXPECT_NEAR(loadCentre(prefix + "_D_map.nrrd"), d, 0.02 * d);
    }
    SCOPED_TRACE(std::string(protocol.first) + " with the kurtosis fit");
    const std::string prefix = folder.File(std::string(protocol.first) + "_K");
    const ProgramResult run = RunProgram(BuiltProgram("VornDiffusionKurtosisFit"), {"-i", kurtosisDwi, "-o", prefix});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NEAR(loadCentre(prefix + "_ADC_map.nrrd"), d, 0.02 * d);
    EXPECT_NEAR(loadCentre(prefix + "_AKC_map.nrrd"), k, 0.05 * k);
  }
}
