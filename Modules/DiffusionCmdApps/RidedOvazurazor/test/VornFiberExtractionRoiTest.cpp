/*
 * Runs the VornFiberExtractionRoi program on the bundle, masks and label image that FiberAppFiles
 * provides, and checks which files appear in the output folder and how many fibers each one holds.
 * Each test makes its own FiberAppFiles, so the exact folder listings depend on that test's runs
 * alone. Where a test runs the program again, it deletes the earlier output first. The expected
 * counts are built from FiberAppFiles::BundleFibers, the number of fibers that one mask selects.
 */
#include "../../FiberQuantification/test/vornFiberAppsTestFixture.h"
#include "vornFiberAppsTestHelpers.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  ProgramResult ExtractionRoi(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberExtractionRoi"), arguments);
  }

} // namespace

TEST(VornFiberExtractionRoi, SplitByRoisWithNegatives)
{
  FiberAppFiles files;
  const ProgramResult run = ExtractionRoi({"-i",
                                           files.bundle,
                                           "-o",
                                           files.out + "/cst.fib",
                                           "--rois",
                                           files.left,
                                           files.right,
                                           "--split_rois",
                                           "--output_negatives"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The whole listing is compared, so an extra file fails the test as much as a missing one. The
  // names must come in this sorted order.
  EXPECT_EQ(FilesIn(files.out), (std::vector<std::string>{"cst_l.fib", "cst_negatives.fib", "cst_r.fib"}));
  EXPECT_EQ(FiberCount(files.out + "/cst_l.fib"), FiberAppFiles::BundleFibers);
  EXPECT_EQ(FiberCount(files.out + "/cst_r.fib"), FiberAppFiles::BundleFibers);
  // With one bundle per mask, a single fiber is left over. The input thus holds 2 * BundleFibers +
  // 1 fibers, the sum the other counts in these tests rest on.
  EXPECT_EQ(FiberCount(files.out + "/cst_negatives.fib"), 1u);
}

TEST(VornFiberExtractionRoi, OutputNamesAndInversion)
{
  FiberAppFiles files;
  // No extension: TrackVis; the joined positives take the root's own name.
  ProgramResult run = ExtractionRoi({"-i", files.bundle, "-o", files.out + "/cst", "--rois", files.left, files.right});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(FilesIn(files.out), (std::vector<std::string>{"cst.trk"}));
  // Without --split_rois the fibers of both masks land in one file, hence twice the bundle size;
  // the leftover fiber is not among them.
  EXPECT_EQ(FiberCount(files.out + "/cst.trk"), 2 * FiberAppFiles::BundleFibers);

  // Inverted: the negatives are the result; the extension starts at the first dot.
  std::filesystem::remove(files.out + "/cst.trk");
  // The earlier result was deleted above, so the listing below can hold nothing but this run's
  // file.
  run = ExtractionRoi({"-i", files.bundle, "-o", files.out + "/a.b.fib", "--rois", files.left, "--invert"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(FilesIn(files.out), (std::vector<std::string>{"a.b.fib"}));
  // The left mask selects BundleFibers of the 2 * BundleFibers + 1 fibers, and the inversion keeps
  // the other BundleFibers + 1.
  EXPECT_EQ(FiberCount(files.out + "/a.b.fib"), FiberAppFiles::BundleFibers + 1);
}

TEST(VornFiberExtractionRoi, LabelsAndOverlap)
{
  FiberAppFiles files;
  ProgramResult run = ExtractionRoi({"-i",
                                     files.bundle,
                                     "-o",
                                     files.out + "/cst.fib",
                                     "--rois",
                                     files.labels,
                                     "--all_labels",
                                     "--split_labels",
                                     "--both_ends"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // Both bundles join the same pair of labels, so splitting by label gives one file, with the pair
  // 1-2 added to the root name.
  EXPECT_EQ(FilesIn(files.out), (std::vector<std::string>{"cst_1-2.fib"}));
  EXPECT_EQ(FiberCount(files.out + "/cst_1-2.fib"), 2 * FiberAppFiles::BundleFibers);

  // Overlap mode ignores the labels: the left mask holds all of bundle A.
  std::filesystem::remove(files.out + "/cst_1-2.fib");
  // The labels 1 and 2 are passed along with the overlap fraction to show that they change
  // nothing: the count below is that of the left mask alone.
  run = ExtractionRoi({"-i",
                       files.bundle,
                       "-o",
                       files.out + "/ov.fib",
                       "--rois",
                       files.left,
                       "--overlap_fraction",
                       "0.9",
                       "--labels",
                       "1",
                       "2"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(FiberCount(files.out + "/ov.fib"), FiberAppFiles::BundleFibers);
}

TEST(VornFiberExtractionRoi, RefusedInputsWriteNothing)
{
  FiberAppFiles files;
  const std::string out = files.out + "/cst.fib";
  struct Case
  {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The cases cover a label that is no number, a negative label, paired lists of unequal length
  // (two start labels, one end label), a tractogram given as a mask, and a negative fiber minimum.
  const Case cases[] = {
      {{"--rois", files.labels, "--labels", "3", "x"},
       "bad lexical cast: source type value could not be interpreted as target"},
      {{"--rois", files.labels, "--labels", "-1"},
       "bad lexical cast: source type value could not be interpreted as target"},
      {{"--rois", files.labels, "--start_labels", "1", "2", "--end_labels", "2", "--paired"},
       "Start and end label lists must have same size if paired labels are used"},
      {{"--rois", files.bundle}, "File " + files.bundle + " does not hold an image."},
      {{"--rois", files.left, "--min_fibers", "-2"}, "must not be negative"},
  };
  for (const Case &c : cases)
  {
    // Every case starts from the same valid input and output, so the refusal comes from the
    // arguments added below.
    std::vector<std::string> arguments{"-i", files.bundle, "-o", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult run = ExtractionRoi(arguments);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out;
    // The folder is shared by all cases and never cleared, so a file written by one case would
    // also fail the checks of the cases after it.
    EXPECT_TRUE(FilesIn(files.out).empty()) << c.message;
  }
  // Runs outside the loop because the loop always passes the bundle as -i; here the input itself
  // is the wrong kind of file, a mask image.
  const ProgramResult run = ExtractionRoi({"-i", files.left, "-o", out, "--rois", files.left});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE((run.out + run.err).find("File " + files.left + " does not hold a tractogram."), std::string::npos) << run.out;
}
