// An app stopped while it writes its output (kill, timeout and a scheduler's
// time limit send SIGTERM) leaves the folder as it was: no staging folder, no
// part of the new file, the old file of that name untouched.

#include "vornStoppedWriteSupport.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace vorn::testing;
namespace fs = std::filesystem;

TEST(StoppedApp, SigtermMidWriteLeavesOnlyWhatExistedBefore)
{
  TemporaryDirectory folder;
  WriteCubeToResample(folder.File("in.nrrd"));
  const fs::path out = folder.Path() / "out";
  fs::create_directory(out);
  std::ofstream(out / "big.nii.gz") << "the result of an earlier run";
  const std::map<std::string, std::string> before = FolderContent(out);

  const StoppedRun run = StopMidWrite(
    "VornImageResampler", {"-i", folder.File("in.nrrd"), "-o", (out / "big.nii.gz").string(), "-s", "0.08,0.08,0.08"},
    out, SIGTERM);
  const bool caught = run.caught;
  const int status = run.status;
  ASSERT_TRUE(caught) << "the write ended before the harness saw it";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(FolderContent(out), before);
}
