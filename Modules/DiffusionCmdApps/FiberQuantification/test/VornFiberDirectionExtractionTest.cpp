/*
 * Runs the VornFiberDirectionExtraction program on the files that FiberAppFiles provides and
 * checks its exit code, its messages and the images it writes. The output option is a prefix: the
 * program appends _DIRECTIONS or _NUM_DIRECTIONS and the file ending to it. The tests cover a
 * masked verbose run, a run without mask or counts, and settings that must be refused before any
 * directions are written.
 */
#include "vornFiberAppsTestFixture.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  ProgramResult Directions(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberDirectionExtraction"), arguments);
  }
} // namespace

TEST(VornFiberDirectionExtraction, WritesDirectionsAndCounts)
{
  FiberAppFiles files;
  const std::string root = files.out + "/d";
  const ProgramResult run = Directions({"-i", files.bundle, "-o", root, "--mask", files.mask, "--verbose"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Using mask image"), std::string::npos);

  // The absolute value is compared further down because a fiber direction has no preferred sign:
  // -1 along x is as good as 1.
  auto directions = ReadImage<itk::Image<float, 4>>(root + "_DIRECTIONS.nii.gz");
  EXPECT_EQ(directions->GetLargestPossibleRegion().GetSize(), (itk::Image<float, 4>::SizeType{{11, 9, 5, 9}}));
  // A voxel of bundle A: one peak along x, the longest of the image.
  EXPECT_NEAR(std::fabs(directions->GetPixel({{4, 2, 1, 0}})), 1.0, 1e-5);
  auto counts = ReadImage<itk::Image<unsigned char, 3>>(root + "_NUM_DIRECTIONS.nii.gz");
  EXPECT_EQ(counts->GetPixel({{4, 2, 1}}), 1);
  EXPECT_EQ(counts->GetPixel({{4, 7, 0}}), 0);
}

TEST(VornFiberDirectionExtraction, WithoutMaskAndVerboseOnlyDirections)
{
  FiberAppFiles files;
  const std::string root = files.out + "/d";
  // An empty mask argument counts as no mask, and the missing --verbose is what leaves the count
  // image out.
  const ProgramResult run = Directions({"-i", files.bundle, "-o", root, "--mask", "", "--file_ending", ".nrrd"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("Using mask image"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(root + "_DIRECTIONS.nrrd"));
  EXPECT_FALSE(std::filesystem::exists(root + "_NUM_DIRECTIONS.nrrd"));
}

TEST(VornFiberDirectionExtraction, RefusedSettingsWriteNothing)
{
  FiberAppFiles files;
  const std::string root = files.out + "/d";
  struct Case
  {
    std::vector<std::string> extra;
    std::string message;
  };
  // The limits are probed from outside: 0 and 300 directions miss the range on either side, and 90
  // degrees itself is already too much. The last case passes a tractogram where an image is
  // expected.
  const Case cases[] = {
      {{"--mask", files.mask, "--numdirs", "0"}, "between 1 and 255"},
      {{"--mask", files.mask, "--numdirs", "300"}, "between 1 and 255"},
      {{"--mask", files.mask, "--athresh", "90"}, "below 90 degrees"},
      {{"--mask", files.bundle}, "does not hold an image"},
  };
  for (const Case &c : cases)
  {
    std::vector<std::string> arguments{"-i", files.bundle, "-o", root};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramResult run = Directions(arguments);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The cases share one prefix, so a file left behind by one of them would also fail those after
    // it.
    EXPECT_FALSE(std::filesystem::exists(root + "_DIRECTIONS.nii.gz")) << c.message;
  }
  const ProgramResult run = Directions({"-i", files.labels, "-o", root, "--mask", ""});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("File " + files.labels + " does not hold a tractogram."), std::string::npos) << run.err;
}
