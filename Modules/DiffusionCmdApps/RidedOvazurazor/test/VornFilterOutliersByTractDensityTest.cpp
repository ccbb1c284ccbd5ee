/*
 * Runs the built VornFilterOutliersByTractDensity program on the files of a FiberAppFiles fixture
 * and judges it from outside, by exit code, printed text and the tractogram it leaves. One test
 * compares fiber and point counts before and after filtering; the other shows that a run which
 * would keep too few fibers, or is refused, leaves no output file.
 */
#include "../../FiberQuantification/test/vornFiberAppsTestFixture.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  ProgramResult FilterOutliers(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFilterOutliersByTractDensity"), arguments);
  }
} // namespace

TEST(VornFilterOutliersByTractDensity, DropsTheStrayFiberOnly)
{
  FiberAppFiles files;
  const std::string clean = files.folder.File("clean.fib");
  const ProgramResult run = FilterOutliers({"-i", files.bundle, "-o", clean});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  auto input = vorn::IOUtil::Load<vorn::FiberBundle>(files.bundle);
  auto output = vorn::IOUtil::Load<vorn::FiberBundle>(clean);
  ASSERT_EQ(output->GetNumFibers(), 2 * FiberAppFiles::BundleFibers);
  // The fiber count alone would not reveal a shortened bundle fiber; a total of exactly three
  // points fewer does, since the stray fiber accounts for them.
  EXPECT_EQ(output->GetNumberOfPoints(), input->GetNumberOfPoints() - 3); // the bundles whole
}

TEST(VornFilterOutliersByTractDensity, MinimumFiberCount)
{
  FiberAppFiles files;
  // The same output path serves all three runs, so each check that it does not exist covers the
  // earlier runs too.
  const std::string clean = files.folder.File("clean.fib");
  // More kept fibers asked for than there are: nothing written, success.
  ProgramResult run = FilterOutliers({"-i", files.bundle, "-o", clean, "--min_fibers", "81"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_FALSE(std::filesystem::exists(clean));
  // A negative count is refused instead of silently writing nothing.
  run = FilterOutliers({"-i", files.bundle, "-o", clean, "--min_fibers", "-1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE((run.out + run.err).find("must not be negative"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(clean));
  // An image is no tractogram.
  run = FilterOutliers({"-i", files.mask, "-o", clean});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE((run.out + run.err).find("File " + files.mask + " does not hold a tractogram."), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(clean));
}
