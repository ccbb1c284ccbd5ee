/*
 * Runs the VornDiffusionDicomLoader program on small DICOM series written to a temporary folder
 * and judges it by exit code, messages and the DWI it writes. The first two tests load the output
 * again and compare its channels and gradient directions with the series that went in. The last
 * one covers refusals and dry runs, where nothing may appear at the output path and an older file
 * there must survive. Each test owns its TemporaryDirectory, so no test sees another's files.
 */
#include "vornDicomAppsTestSupport.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  ProgramResult Loader(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDiffusionDicomLoader"), arguments);
  }

  // Gives one unweighted volume and one with the given b along x. Two runs made here differ only
  // in b-value and series UID, so in a merged DWI the gradient length tells which run a weighted
  // volume came from.
  DicomSeries RunSeries(double b, const std::string &uid)
  {
    DicomSeries series;
    series.slices = 2;
    series.volumes = {{0, {}}, {b, {1, 0, 0}}};
    series.seriesUid = uid;
    return series;
  }

  std::string Slurp(const std::string &path)
  {
    // A file that cannot be opened reads as an empty string, so a deleted file fails the
    // comparison with its old text just as a changed one does.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
} // namespace

TEST(VornDiffusionDicomLoader, WritesTheFoldersSeriesAndOnlyThat)
{
  TemporaryDirectory folder;
  DicomSeries series;
  WriteSeries(folder.Path() / "series", series);
  // A sub-folder is not read in plain mode.
  DicomSeries other = RunSeries(3000, "1.2.3.77");
  // Its b-value of 3000 lies above the 1000 expected below, so volumes taken from here would show
  // in the result.
  WriteSeries(folder.Path() / "series" / "sub", other);

  const ProgramResult run = Loader({"-i", (folder.Path() / "series").string(), "-o", folder.File("out.nrrd")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  vorn::Image::Pointer dwi = LoadDwi(folder.File("out.nrrd"));
  ExpectChannels(dwi, series, {0, 1});
  ExpectDirections(dwi, {{0, 0, 0}, {0.6, 0.8, 0}}, 1000);
}

TEST(VornDiffusionDicomLoader, PrefixModeMergesTheMatchingSubfoldersByName)
{
  TemporaryDirectory root;
  const DicomSeries run1 = RunSeries(1000, "1.2.3.1");
  const DicomSeries run2 = RunSeries(2000, "1.2.3.2");
  // run2 is written before run1, so the expected order, run1 first, cannot come from the order of
  // creation.
  WriteSeries(root.Path() / "run2", run2);
  WriteSeries(root.Path() / "run1", run1);
  // The name matches the prefix but belongs to a plain file; the merge must pass over it and still
  // succeed.
  std::ofstream(root.File("run3")) << "a file, no folder\n";

  // The root without a trailing separator.
  const ProgramResult run = Loader({"-i", root.Path().string(), "-p", "run", "-o", root.File("m.nrrd")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  vorn::Image::Pointer dwi = LoadDwi(root.File("m.nrrd"));
  // Channels 2 and 3 come from run2 but are compared with run1: both series are expected to hold
  // the same voxel values.
  ExpectChannels(dwi, run1, {0, 1, 0, 1});
  // Gradient lengths carry the b-value as sqrt(b / reference). With the reference at 2000, the
  // volume at b = 1000 gets sqrt(1000 / 2000), about 0.707, and the one at 2000 gets 1.
  const double half = std::sqrt(0.5);
  ExpectDirections(dwi, {{0, 0, 0}, {half, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 2000);
  const auto frame = vorn::DiffusionPropertyHelper::GetMeasurementFrame(dwi);
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      EXPECT_EQ(frame(r, c), r == c ? 1.0 : 0.0);

  // One match is written as it is.
  const ProgramResult single = Loader({"-i", root.Path().string() + "/", "-p", "run2", "-o", root.File("one.nrrd")});
  ASSERT_EQ(single.exitCode, 0) << single.out;
  ExpectDirections(LoadDwi(root.File("one.nrrd")), {{0, 0, 0}, {1, 0, 0}}, 2000);
}

TEST(VornDiffusionDicomLoader, FailuresAndDryRunsWriteNothing)
{
  TemporaryDirectory root;
  WriteSeries(root.Path() / "run1", RunSeries(1000, "1.2.3.1"));
  // Occupies the output path of the dry runs, so one that opened the file for writing would lose
  // this text.
  std::ofstream(root.File("kept.nrrd")) << "older file\n";

  const ProgramResult noMatch = Loader({"-i", root.Path().string(), "-p", "nomatch", "-o", root.File("m.nrrd")});
  EXPECT_EQ(noMatch.exitCode, 1);
  EXPECT_NE(noMatch.err.find("No sub-folder of " + root.Path().string() + " starts with \"nomatch\""),
            std::string::npos)
    << noMatch.err;
  EXPECT_FALSE(fs::exists(root.File("m.nrrd")));

  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"-i", (root.Path() / "run1").string(), "-o", root.File("kept.nrrd"), "--dryrun"},
        std::vector<std::string>{"-i", root.Path().string(), "-p", "run", "-o", root.File("kept.nrrd"), "-s"}})
  {
    const ProgramResult dry = Loader(arguments);
    EXPECT_EQ(dry.exitCode, 0) << dry.out;
    EXPECT_NE(dry.out.find("img_0_0.dcm"), std::string::npos) << dry.out; // the files it would read
    EXPECT_EQ(Slurp(root.File("kept.nrrd")), "older file\n");
  }

  // The output folder is not created on demand: the run fails and names the folder that is
  // missing.
  const ProgramResult noFolder =
    Loader({"-i", (root.Path() / "run1").string(), "-o", (root.Path() / "missing" / "out.nrrd").string()});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_NE(noFolder.err.find("the folder " + (root.Path() / "missing").string() + " does not exist"), std::string::npos)
    << noFolder.err;

  // DICOM only in a sub-folder: the message names -p.
  const ProgramResult empty = Loader({"-i", root.Path().string(), "-o", root.File("e.nrrd")});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("No DICOM diffusion series could be read from " + root.Path().string()), std::string::npos)
    << empty.err;
  EXPECT_NE(empty.err.find("give -p <prefix>"), std::string::npos) << empty.err;
  EXPECT_FALSE(fs::exists(root.File("e.nrrd")));

  // Refused before any work: a missing input folder, an output without gradients.
  const ProgramResult noInput = Loader({"-i", (root.Path() / "nothere").string(), "-o", root.File("n.nrrd")});
  EXPECT_EQ(noInput.exitCode, 1);
  EXPECT_NE(noInput.err.find((root.Path() / "nothere").string() + " does not exist"), std::string::npos) << noInput.err;
  const ProgramResult mha = Loader({"-i", (root.Path() / "run1").string(), "-o", root.File("x.mha")});
  EXPECT_EQ(mha.exitCode, 1);
  EXPECT_NE(mha.err.find("cannot hold its gradients; use NRRD (.dwi, .nrrd) or NIfTI"), std::string::npos) << mha.err;
  EXPECT_EQ(mha.out.find("Got "), std::string::npos) << "no file was looked at";
  EXPECT_FALSE(fs::exists(root.File("x.mha")));

  EXPECT_EQ(Loader({}).exitCode, 1);
}
