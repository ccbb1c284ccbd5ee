// Damaged NRRD files, one of each kind, run through the apps that read them
// (DWIs through the format converter and the tensor reconstruction, tensor
// files through the index app): each app exits with 1, names the file and
// the reason on one line, writes nothing and is not ended by a signal.

#include "vornDamagedNrrdFiles.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vorn::testing;

namespace
{
  /** Runs the app under a time limit; a hang or a signal is no exit 1. */
  ProgramResult RunBounded(const std::string &app, const std::vector<std::string> &arguments)
  {
    std::vector<std::string> all = {"-s", "KILL", "120", BuiltProgram(app)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/timeout", all);
  }

  /** Whether one line of the app's output names the file and the reason. */
  bool OneLineSays(const ProgramResult &result, const std::string &file, const std::string &reason)
  {
    std::istringstream lines(result.out + "\n" + result.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find(file) != std::string::npos && line.find(reason) != std::string::npos)
        return true;
    return false;
  }

  void ExpectRefused(const std::string &app,
                     const std::vector<std::string> &arguments,
                     const std::string &file,
                     const std::string &reason,
                     const std::string &output)
  {
    SCOPED_TRACE(app + " " + file);
    const ProgramResult result = RunBounded(app, arguments);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(OneLineSays(result, file, reason)) << reason << "\n" << result.out << result.err;
    EXPECT_FALSE(std::filesystem::exists(output)) << output;
  }

  void WriteText(const std::string &path, const std::string &text)
  {
    std::ofstream(path, std::ios::binary) << text;
  }

  /** A 2x1x1 tensor file in text encoding (six values per voxel). */
  std::string TextTensors(const std::string &frame, const std::string &data)
  {
    return "NRRD0004\ntype: float\ndimension: 4\nspace: left-posterior-superior\nsizes: 6 2 1 1\n"
           "space directions: none (1,0,0) (0,1,0) (0,0,1)\nkinds: 3D-symmetric-matrix domain domain domain\n"
           "encoding: ascii\nspace origin: (0,0,0)\nmeasurement frame: " +
           frame + "\n\n" + data;
  }
} // namespace

TEST(DamagedNrrdApps, EveryDamagedDwiIsRefusedByEveryAppThatReadsIt)
{
  TemporaryDirectory dir;
  TextDwiNrrd().Write(dir.File("good.nrrd"));
  const ProgramResult good =
    RunBounded("VornFormatConverter", {"-i", dir.File("good.nrrd"), "-o", dir.File("good.nii.gz")});
  ASSERT_EQ(good.exitCode, 0) << good.out << good.err;
  for (const auto &c : DamagedNrrdFiles())
  {
    const std::string in = dir.File(c.name);
    c.file.Write(in);
    ExpectRefused("VornFormatConverter", {"-i", in, "-o", dir.File("out.nii.gz")}, in, c.reason,
                  dir.File("out.nii.gz"));
    ExpectRefused("VornTensorReconstruction", {"-i", in, "-o", dir.File("out")}, in, c.reason, dir.File("out.dti"));
  }
}

TEST(DamagedNrrdApps, DamagedTensorFilesAreRefusedByTheIndexApp)
{
  TemporaryDirectory dir;
  const std::string identity = "(1,0,0) (0,1,0) (0,0,1)";
  const std::string tensors = "0.002 0 0 0.0005 0 0.0005\n0.001 0 0 0.001 0 0.001\n";
  WriteText(dir.File("good.dti"), TextTensors(identity, tensors));
  const ProgramResult good = RunBounded(
    "VornDiffusionIndices", {"-i", dir.File("good.dti"), "-o", dir.File("fa.nrrd"), "--index", "fa"});
  ASSERT_EQ(good.exitCode, 0) << good.out << good.err;
  ASSERT_TRUE(std::filesystem::exists(dir.File("fa.nrrd")));

  const struct
  {
    const char *name;
    std::string text, reason;
  } cases[] = {
    {"long-run.dti", TextTensors(identity, std::string(100000, '3') + "\n" + tensors), "without a separator"},
    {"scaled-frame.dti", TextTensors("(2,0,0) (0,2,0) (0,0,2)", tensors), "is no rotation"},
    {"singular-frame.dti", TextTensors("(1,0,0) (1,0,0) (0,0,1)", tensors), "determinant is 0"},
    {"fewer-values.dti", TextTensors(identity, "0.002 0 0"), "ends after 3 of the 12 values"},
  };
  for (const auto &c : cases)
  {
    const std::string in = dir.File(c.name);
    WriteText(in, c.text);
    ExpectRefused("VornDiffusionIndices", {"-i", in, "-o", dir.File("out.nrrd"), "--index", "fa"}, in, c.reason,
                  dir.File("out.nrrd"));
  }
}
