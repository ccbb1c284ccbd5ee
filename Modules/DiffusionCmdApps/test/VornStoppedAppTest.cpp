// An app stopped while it writes its output (kill, timeout and a scheduler's
// time limit send SIGTERM) leaves the folder as it was: no staging folder, no
// part of the new file, the old file of that name untouched.

#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  std::map<std::string, std::string> FolderContent(const fs::path &folder)
  {
    std::map<std::string, std::string> content;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      content[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : text.str();
    }
    return content;
  }

  /** Whether the folder holds a staging folder that a file is being written into. */
  bool WriteUnderWay(const fs::path &folder)
  {
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().rfind(".vorn-write-", 0) == 0 &&
          fs::directory_iterator(entry.path(), error) != fs::directory_iterator())
        return true;
    return false;
  }
} // namespace

TEST(StoppedApp, SigtermMidWriteLeavesOnlyWhatExistedBefore)
{
  TemporaryDirectory folder;
  {
    // Resampled to 0.08 mm, this 20 mm cube becomes a 60 MB float image.
    auto image = itk::Image<float, 3>::New();
    itk::Image<float, 3>::SizeType size = {{20, 20, 20}};
    image->SetRegions(size);
    image->Allocate();
    float value = 0;
    for (float *voxel = image->GetBufferPointer(); voxel != image->GetBufferPointer() + 8000; ++voxel)
      *voxel = value += 0.37f;
    auto writer = itk::ImageFileWriter<itk::Image<float, 3>>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(folder.File("in.nrrd"));
    writer->Update();
  }
  const fs::path out = folder.Path() / "out";
  fs::create_directory(out);
  std::ofstream(out / "big.nii.gz") << "the result of an earlier run";
  const std::map<std::string, std::string> before = FolderContent(out);

  const std::string program = BuiltProgram("VornImageResampler");
  std::vector<std::string> args{program, "-i", folder.File("in.nrrd"), "-o", (out / "big.nii.gz").string(), "-s",
                                "0.08,0.08,0.08"};
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  bool caught = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!caught && std::chrono::steady_clock::now() < deadline)
  {
    if (WriteUnderWay(out))
    {
      caught = true;
      kill(pid, SIGTERM);
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid)
      break; // finished before it could be stopped
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (caught)
    waitpid(pid, &status, 0);
  else if (waitpid(pid, &status, WNOHANG) == 0)
  {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(caught) << "the write ended before the harness saw it";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(FolderContent(out), before);
}
