// The IVIM and kurtosis fit apps run as programs on DWIs written by the test.
#include "vornDiffusionPropertyHelper.h"
#include "vornFitAppsTestDwi.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <itkVectorImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using namespace vorn::testing;

namespace
{
  namespace fs = std::filesystem;
  using MapType = itk::Image<double, 3>;

  // Two baselines, six b-values below the default threshold of 170, one exactly on it and seven
  // above. The value at 170 belongs to the low side, so the first fit must leave it out.
  const std::vector<double> kIvimB{0, 0, 10, 20, 40, 80, 110, 140, 170, 200, 300, 400, 500, 600, 800, 1000};
  // Two baselines and five shells of two volumes each, enough for the fit with the baselines (two
  // shells) and without them (three).
  const std::vector<double> kKurtosisB{0, 0, 500, 1000, 1500, 2000, 2500, 500, 1000, 1500, 2000, 2500};
  // 32 voxels; the indices the tests read must stay below 4, 4 and 2.
  const itk::Size<3> kSize{{4, 4, 2}};

  /** A 4x4x2 DWI of S0 times the model at each b-value. */
  void WriteDwi(const std::string &path, const std::vector<double> &bValues, const std::function<double(double)> &model)
  {
    // The second argument is dropped, so the signal depends on the b-value alone and a test may
    // read whichever voxel it likes.
    WriteFitTestDwi(path, bValues, [&](double b, std::size_t) { return model(b); }, kSize);
  }

  // The IVIM signal for S0 = 1, f = 0.1, D = 0.001 and D* = 0.02, where perfusion decays with D +
  // D*. At b = 200 the tissue part is 0.9 exp(-0.2) = 0.737 and the perfusion part 0.1 exp(-4.2) =
  // 0.0015, small but not gone. The tests below compare the maps with these constants.
  double Ivim(double b)
  {
    return 0.9 * std::exp(-b * 0.001) + 0.1 * std::exp(-b * (0.001 + 0.02));
  }

  // The kurtosis signal for S0 = 1. With d = 0.001 and k = 1, b = 1000 gives exp(-1 + 1/6) =
  // 0.435. The curve turns upwards at b = 3 / (d k): at 3000 for these values, beyond the largest
  // b-value used, but at 750 for d = 0.0008 and k = 5.
  std::function<double(double)> Kurtosis(double d, double k)
  {
    // Captured by value, because the returned function outlives the parameters.
    return [=](double b) { return std::exp(-b * d + b * b * d * d * k / 6); };
  }

  /** A scalar image of the DWI's grid, value per voxel in buffer order. */
  void WriteScalar(const std::string &path, const std::function<short(std::size_t)> &value)
  {
    auto image = itk::Image<short, 3>::New();
    image->SetRegions(kSize);
    image->Allocate();
    // Allocate leaves the pixels unset, so the loop has to write each of them. In buffer order x
    // runs fastest: v = 1 is the voxel (1, 0, 0).
    for (std::size_t v = 0; v < image->GetLargestPossibleRegion().GetNumberOfPixels(); ++v)
      image->GetBufferPointer()[v] = value(v);
    vorn::Image::Pointer vornImage;
    vorn::CastToVornImage(image.GetPointer(), vornImage);
    vorn::IOUtil::Save(vornImage, path, false);
  }

  // Reads a map as double whatever its stored type, since the IVIM filter yields float maps and
  // the kurtosis filter double ones. Comparisons with IVIM values must therefore allow for float
  // rounding.
  MapType::Pointer LoadMap(const std::string &path)
  {
    MapType::Pointer map;
    vorn::CastToItkImage(vorn::IOUtil::Load<vorn::Image>(path).GetPointer(), map);
    return map;
  }

  // The whole content of a file, opened as binary so that no line ends are translated. A file that
  // cannot be opened gives an empty string, so callers first assert that the run which writes it
  // succeeded.
  std::string Bytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The names in a folder, sorted because directory iteration has no fixed order. The sort goes by
  // character code, which puts _D_map before _Dstar_map and both before _f_map; expected lists
  // must be written that way.
  std::vector<std::string> Files(const fs::path &folder)
  {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the IVIM app as a process of its own and returns its exit code and both output streams.
  // It shares its name with the signal model above; the argument, a list of strings or a number,
  // selects between them.
  ProgramResult Ivim(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDiffusionIvimFit"), arguments);
  }

  ProgramResult KurtosisApp(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDiffusionKurtosisFit"), arguments);
  }

  // Each test gets its own temporary folder with one valid DWI per app. Inputs lie in the folder
  // itself and results go to its subfolder out, so a listing of out shows what the apps wrote and
  // nothing the test prepared.
  class FitApps : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      WriteDwi(m_Folder.File("ivim.nrrd"), kIvimB, [](double b) { return Ivim(b); });
      // D = 0.001 and K = 1, the values the kurtosis test expects back.
      WriteDwi(m_Folder.File("dki.nrrd"), kKurtosisB, Kurtosis(0.001, 1.0));
      fs::create_directory(m_Out);
    }

    std::string In(const std::string &name) const { return m_Folder.File(name); }
    std::string Out(const std::string &name) const { return (m_Out / name).string(); }

    TemporaryDirectory m_Folder;
    // Initialised from m_Folder, so it must stay declared after it.
    fs::path m_Out = m_Folder.Path() / "out";
  };
} // namespace

TEST_F(FitApps, IvimWritesTheThreeMaps)
{
  // No fit options, so this runs fit type 2 with the threshold 170; its maps are the reference for
  // the loop below.
  const ProgramResult run = Ivim({"-i", In("ivim.nrrd"), "-o", Out("s01")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Starting fit"), std::string::npos);
  // Comparing the whole listing also shows that no further file was left behind.
  EXPECT_EQ(Files(m_Out), (std::vector<std::string>{"s01_D_map.nrrd", "s01_Dstar_map.nrrd", "s01_f_map.nrrd"}));
  const itk::Index<3> voxel{{2, 1, 1}};
  EXPECT_NEAR(LoadMap(Out("s01_f_map.nrrd"))->GetPixel(voxel), 0.1, 0.01);
  EXPECT_NEAR(LoadMap(Out("s01_D_map.nrrd"))->GetPixel(voxel), 0.001, 0.00003);
  // b 200 lies above the default threshold 170 and still carries some perfusion.
  EXPECT_NEAR(LoadMap(Out("s01_Dstar_map.nrrd"))->GetPixel(voxel), 0.02, 0.2 * 0.02);

  // Fit types outside 0-3 are fit type 2.
  for (const std::string type : {"7", "-1"})
  {
    // The app replaces a type outside the range before the filter sees it, so the run is the same
    // as the default one. The single work unit leaves no thread order to vary, which is why the
    // files can be compared byte by byte.
    const ProgramResult other = Ivim({"-i", In("ivim.nrrd"), "-o", Out("t" + type), "--fit_type", type});
    ASSERT_EQ(other.exitCode, 0) << other.out;
    for (const std::string map : {"_f_map.nrrd", "_D_map.nrrd", "_Dstar_map.nrrd"})
      EXPECT_EQ(Bytes(Out("t" + type + map)), Bytes(Out("s01" + map))) << type << map;
  }

  // Fit type 1 writes its fixed D* as the D* map; the output type is used verbatim.
  const ProgramResult fixed =
      Ivim({"-i", In("ivim.nrrd"), "-o", Out("fixed"), "--fit_type", "1", "--output_type", "nii"});
  ASSERT_EQ(fixed.exitCode, 0) << fixed.out;
  // Compared as float: 0.06 is rounded when it is stored in the float map, and an exact comparison
  // in double would fail.
  EXPECT_FLOAT_EQ(LoadMap(Out("fixed_Dstar_map.nii"))->GetPixel(voxel), 0.06f);
  EXPECT_TRUE(fs::exists(Out("fixed_f_map.nii")));
}

// Known answers on DIPY's IVIM b-values with DIPY's D* 0.010 (the model's D* is
// that minus D). The default two-step fit (type 2, --b_threshold 170) takes D
// and f from the b-values above the threshold, where so slow a perfusion signal
// has not died away: f comes out low by the amount the help and the guide
// state, less so at a threshold of 400. The joint fit finds the truth and the
// model's D*.
TEST_F(FitApps, IvimKnownAnswersStateTheThresholdBias)
{
  // 21 values: one baseline, ten up to 160 and ten from 180. At a threshold of 400 the shell at
  // 400 itself is left out and six remain for the first fit.
  const std::vector<double> dipyB{0, 10, 20, 30, 40, 60, 80, 100, 120, 140, 160,
                                  180, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  const double dipyDStar = 0.010;
  struct Case
  {
    // The truth the signal is made from; fittedF is what the app is expected to report, which
    // differs where the threshold biases the fit.
    double f, d;
    std::vector<std::string> options;
    double fittedF;
    double fittedDStar; // 0: not checked
  };
  // Why the threshold matters, for f = 0.2 and D = 0.002: at b = 180 perfusion still gives 0.2
  // exp(-1.8) = 0.033 beside 0.8 exp(-0.36) = 0.558 from tissue, about 6 %. At b = 500 it is
  // 0.0013 beside 0.294, below 0.5 %. The first fit takes what is left of it for tissue signal,
  // which lowers f. The last two cases fit all parameters jointly and expect a D* of 0.008 and
  // 0.009.
  const Case cases[] = {
    {0.2, 0.002, {}, 0.145, 0},
    {0.2, 0.002, {"--b_threshold", "400"}, 0.193, 0},
    {0.1, 0.001, {}, 0.080, 0},
    {0.1, 0.001, {"--b_threshold", "400"}, 0.098, 0},
    {0.2, 0.002, {"--fit_type", "0"}, 0.2, dipyDStar - 0.002},
    {0.1, 0.001, {"--fit_type", "0"}, 0.1, dipyDStar - 0.001},
  };
  const itk::Index<3> voxel{{1, 2, 1}};
  int run = 0;
  for (const Case &c : cases)
  {
    // A name for each case, known0 to known5, keeps the inputs and maps of the runs apart.
    const std::string name = "known" + std::to_string(run++);
    SCOPED_TRACE(name);
    // Here perfusion decays with D* alone, not with D + D* as in the app's model. The app should
    // thus find 0.010 - 0.002 = 0.008 for the first pair of values.
    WriteDwi(In(name + ".nrrd"), dipyB, [&](double b) {
      return (1 - c.f) * std::exp(-b * c.d) + c.f * std::exp(-b * dipyDStar);
    });
    std::vector<std::string> arguments{"-i", In(name + ".nrrd"), "-o", Out(name)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult fit = Ivim(arguments);
    ASSERT_EQ(fit.exitCode, 0) << fit.out << fit.err;
    // The tolerance is tighter than the smallest bias in the table: 0.098 + 0.0015 is still below
    // the true 0.1, so an unbiased result would fail that case.
    EXPECT_NEAR(LoadMap(Out(name + "_f_map.nrrd"))->GetPixel(voxel), c.fittedF, 0.0015) << c.f;
    if (c.fittedDStar > 0)
    {
      EXPECT_NEAR(LoadMap(Out(name + "_Dstar_map.nrrd"))->GetPixel(voxel), c.fittedDStar, 0.0002);
    }
  }
}

TEST_F(FitApps, IvimSavesInOrderAndStopsAtAFailedSave)
{
  // A folder under the name of the D map makes that one save fail. The app saves D*, then D, then
  // f, so the failure falls in the middle.
  fs::create_directory(Out("s01_D_map.nrrd"));
  const ProgramResult run = Ivim({"-i", In("ivim.nrrd"), "-o", Out("s01")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Failed to save the KurtosisFit Results due to exception: "), std::string::npos) << run.err;
  // The map saved before the failure stays on disk, and the one after it is never begun.
  EXPECT_TRUE(fs::exists(Out("s01_Dstar_map.nrrd")));
  EXPECT_FALSE(fs::exists(Out("s01_f_map.nrrd")));
}

TEST_F(FitApps, KurtosisWritesTheTwoMaps)
{
  const ProgramResult run = KurtosisApp({"-i", In("dki.nrrd"), "-o", Out("s01")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Files(m_Out), (std::vector<std::string>{"s01_ADC_map.nrrd", "s01_AKC_map.nrrd"}));
  const itk::Index<3> voxel{{1, 2, 0}};
  EXPECT_NEAR(LoadMap(Out("s01_ADC_map.nrrd"))->GetPixel(voxel), 0.001, 0.00002);
  EXPECT_NEAR(LoadMap(Out("s01_AKC_map.nrrd"))->GetPixel(voxel), 1.0, 0.05);

  // Bounds (-3, 3) keep K below 3 where the truth is 5; omitting b 0 still fits.
  WriteDwi(In("k5.nrrd"), kKurtosisB, Kurtosis(0.0008, 5.0));
  // Both bounds are given as 3, and the app negates the lower one, so K is held within -3 and 3.
  // Without the baselines S0 is fitted too, which needs three shells; this DWI has five.
  const ProgramResult bounded =
      KurtosisApp({"-i", In("k5.nrrd"), "-o", Out("k5"), "-kl", "3", "-ku", "3", "--omitbzero"});
  ASSERT_EQ(bounded.exitCode, 0) << bounded.out;
  // Equality is allowed, because a fit drawn towards 5 may end on the bound itself.
  EXPECT_LE(LoadMap(Out("k5_AKC_map.nrrd"))->GetPixel(voxel), 3.0);

  // Mask zeros give 0 in both maps.
  WriteScalar(In("mask.nrrd"), [](std::size_t v) { return static_cast<short>(v % 2); });
  const ProgramResult masked = KurtosisApp({"-i", In("dki.nrrd"), "-o", Out("masked"), "-m", In("mask.nrrd")});
  ASSERT_EQ(masked.exitCode, 0) << masked.out;
  // The mask is v % 2 and x runs fastest, so (0, 0, 0) has mask value 0 and (1, 0, 0) has 1.
  const itk::Index<3> even{{0, 0, 0}}, odd{{1, 0, 0}};
  for (const std::string map : {"masked_ADC_map.nrrd", "masked_AKC_map.nrrd"})
  {
    EXPECT_EQ(LoadMap(Out(map))->GetPixel(even), 0) << map;
    EXPECT_NE(LoadMap(Out(map))->GetPixel(odd), 0) << map;
  }
}

// Every case must fail in the same way: exit code 1, one line on standard error with the expected
// text, and nothing in the output folder. The inputs are made first, each wrong in one respect.
TEST_F(FitApps, CommandLinesAndInputsThatAreRefused)
{
  WriteScalar(In("anatomy.nrrd"), [](std::size_t v) { return static_cast<short>(v); });
  {
    // The stream lives in a block of its own, so the file is flushed and closed before an app
    // opens it.
    std::ofstream fib(In("bundle.fib"));
    fib << "# vtk DataFile Version 3.0\nfibers\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 1 1\n"
           "LINES 1 3\n2 0 1\n";
  }
  const std::string notDwi = In("anatomy.nrrd") + " is not a DWI";
  // Acquisitions the models cannot determine (a baseline and one shell, as DIPY's small_25; one weighted volume;
  // two shells without the baselines; no b-value below 310 after the baseline, as DIPY's small_101D).
  WriteDwi(In("oneshell.nrrd"), {0, 0, 1000, 1000, 1000, 1000, 1000, 1000}, Kurtosis(0.001, 1.0));
  // A single weighted volume gives one shell and no baseline.
  WriteDwi(In("single.nrrd"), {1000}, Kurtosis(0.001, 1.0));
  // Two shells are enough while the baseline is used, so this DWI is refused only together with
  // --omitbzero.
  WriteDwi(In("twoshells.nrrd"), {0, 1000, 1000, 1000, 2000, 2000, 2000}, Kurtosis(0.001, 1.0));
  // The volumes at b = 15 count as baselines, being no higher than 20, and are not low shells.
  // That leaves 310 as the lowest shell, above the threshold of 170.
  WriteDwi(In("nolowb.nrrd"), {15, 15, 310, 600, 1000, 1500, 310, 600}, [](double b) { return Ivim(b); });
  // The requirement part of the message; each case appends what its own DWI has, so the counts and
  // b-values are checked too.
  const std::string kurtosisNeeds = "A kurtosis fit of D and K needs a baseline (b <= 20) and at least two "
                                    "diffusion-weighted shells, or at least three shells with the baselines omitted; "
                                    "the DWI has ";
  const std::string highBNeeds = "The IVIM fit of D and f above the b-threshold needs at least two shells above it, "
                                 "and the fit of D* after it at least one between the baseline and the b-threshold; "
                                 "the DWI has ";
  struct Case
  {
    const char *name;
    bool kurtosis;
    std::vector<std::string> arguments;
    int exitCode;
    std::string message; // in the one line on standard error
  };
  // The cases share the output prefix a, since none of them may write. The last one passes -kl -5,
  // which the app negates to 5, above the upper bound of 2.
  const Case cases[] = {
      {"IVIM without arguments", false, {}, 1, "Missing required option -i"},
      {"kurtosis without arguments", true, {}, 1, "Missing required option -i"},
      {"IVIM input without output", false, {"-i", In("ivim.nrrd")}, 1, ""},
      {"IVIM anatomical input", false, {"-i", In("anatomy.nrrd"), "-o", Out("a")}, 1, notDwi},
      {"IVIM missing input", false, {"-i", In("none.nrrd"), "-o", Out("a")}, 1, In("none.nrrd")},
      {"kurtosis input without output", true, {"-i", In("dki.nrrd")}, 1, ""},
      {"kurtosis malformed bound", true, {"-i", In("dki.nrrd"), "-o", Out("a"), "-kl", "x"}, 1, ""},
      {"kurtosis anatomical input", true, {"-i", In("anatomy.nrrd"), "-o", Out("a")}, 1, notDwi},
      {"kurtosis missing input", true, {"-i", In("none.nrrd"), "-o", Out("a")}, 1, In("none.nrrd")},
      {"kurtosis tractogram as mask",
       true,
       {"-i", In("dki.nrrd"), "-o", Out("a"), "-m", In("bundle.fib")},
       1,
       In("bundle.fib")},
      {"kurtosis missing mask",
       true,
       {"-i", In("dki.nrrd"), "-o", Out("a"), "-m", In("none.nrrd")},
       1,
       In("none.nrrd")},
      {"kurtosis on one shell",
       true,
       {"-i", In("oneshell.nrrd"), "-o", Out("a")},
       1,
       "Cannot fit " + In("oneshell.nrrd") + ": " + kurtosisNeeds + "a baseline and 1 shell (b = 1000)."},
      {"kurtosis on one weighted volume",
       true,
       {"-i", In("single.nrrd"), "-o", Out("a")},
       1,
       "Cannot fit " + In("single.nrrd") + ": " + kurtosisNeeds + "no baseline and 1 shell (b = 1000)."},
      {"kurtosis without the baselines on two shells",
       true,
       {"-i", In("twoshells.nrrd"), "-o", Out("a"), "--omitbzero"},
       1,
       "Cannot fit " + In("twoshells.nrrd") +
           ": A kurtosis fit with the baselines omitted (S0, D and K fitted) needs at least three "
           "diffusion-weighted shells; the DWI has 2 shells (b = 1000, 2000)."},
      {"IVIM without a low b-value",
       false,
       {"-i", In("nolowb.nrrd"), "-o", Out("a")},
       1,
       "Cannot fit " + In("nolowb.nrrd") + ": " + highBNeeds +
           "4 shells (b = 310, 600, 1000, 1500) above the baseline, 0 of them at or below the b-threshold (170)."},
      {"IVIM jointly without a low b-value",
       false,
       {"-i", In("nolowb.nrrd"), "-o", Out("a"), "--fit_type", "0"},
       1,
       "Cannot fit " + In("nolowb.nrrd") +
           ": The joint IVIM fit of f, D and D* needs at least three shells above the baseline, at least one of "
           "them at or below the b-threshold, where D* shows; the DWI has 4 shells (b = 310, 600, 1000, 1500) above "
           "the baseline"},
      {"IVIM on one shell",
       false,
       {"-i", In("oneshell.nrrd"), "-o", Out("a")},
       1,
       "Cannot fit " + In("oneshell.nrrd") + ": " + highBNeeds +
           "1 shell (b = 1000) above the baseline, 0 of them at or below the b-threshold (170)."},
      {"kurtosis empty K range",
       true,
       {"-i", In("dki.nrrd"), "-o", Out("a"), "-kl", "-5", "-ku", "2"},
       1,
       "The lower K bound 5 must lie below the upper K bound 2."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult run = c.kurtosis ? KurtosisApp(c.arguments) : Ivim(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Exactly one line end: the error must not be followed by the usage text or a second message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The folder is not emptied between cases, so a file written by one would make the later ones
    // fail as well; the first failing trace names the culprit.
    EXPECT_TRUE(Files(m_Out).empty());
  }

  // The kurtosis app's help, as every app's: for -h or --help with anything else.
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"-h"}, {"--help", "-i", In("dki.nrrd"), "-o", Out("a")}})
  {
    // Help is a success: it goes to standard output, with exit code 0 and nothing on standard
    // error.
    const ProgramResult help = KurtosisApp(arguments);
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the title and the baseline rule.
    EXPECT_EQ(help.out.rfind("Diffusion Kurtosis Fit\nFitting Kurtosis. Volumes with b <= 20 s/mm² count as "
                             "baselines (b = 0)",
                             0),
              0u)
        << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
  }
  // The second help call also named a valid input and output, so the empty folder shows that help
  // ends the app before the fit.
  EXPECT_TRUE(Files(m_Out).empty());
}
