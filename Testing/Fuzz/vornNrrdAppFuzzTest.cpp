// Mutants of NRRD DWIs and tensor files (text-encoded and as the toolkit
// writes them, gzip), each run through the app that reads it under a time
// limit: the app exits with 0 or 1 (no signal, no hang), writes nothing when
// it refuses, and a mutant it accepts either gives the original's output or
// was changed where the file says what it holds (its header, or the values
// of text data). Damage to compressed data is never taken as data.

#include "vornDamagedNrrdFiles.h"
#include "vornFileFuzzer.h"
#include "vornFuzzSeeds.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vorn::testing;

namespace
{
  /** How an app reads one file and what it writes from it. */
  struct AppRun
  {
    std::string app;
    std::vector<std::string> before; // arguments before the input
    std::vector<std::string> after;  // between the input and the output
    std::string output;              // the name of what it writes

    ProgramResult Run(const std::string &input, const std::string &folder) const
    {
      std::vector<std::string> all = {"-s", "KILL", "60", BuiltProgram(app)};
      all.insert(all.end(), before.begin(), before.end());
      all.push_back(input);
      all.insert(all.end(), after.begin(), after.end());
      all.push_back(folder + "/" + output);
      return RunProgram("/usr/bin/timeout", all);
    }
  };

  void WriteBytes(const std::string &path, const std::string &bytes)
  {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  /** Runs the app on the seed and on its mutants. */
  void FuzzThroughApp(const std::string &format, const FuzzSeed &seed, bool compressed, const AppRun &run,
                      unsigned int defaultMutants)
  {
    const FuzzSettings settings = FuzzSettingsFromEnvironment(defaultMutants);
    TemporaryDirectory original;
    WriteBytes(original.File(seed.files[0].name), seed.files[0].bytes);
    const ProgramResult first = run.Run(original.File(seed.files[0].name), original.File(""));
    ASSERT_EQ(first.exitCode, 0) << format << ": the seed itself\n" << first.out << first.err;
    const std::string expected = FileBytes(original.File(run.output));

    FileMutator mutator(seed, settings.seed);
    unsigned int refused = 0;
    for (unsigned int i = 0; i < settings.mutants; ++i)
    {
      std::string description;
      const FuzzSeed mutant = mutator.Next(description);
      SCOPED_TRACE(format + " mutant " + std::to_string(i) + ": " + description);
      TemporaryDirectory folder;
      const std::string input = folder.File(mutant.files[0].name);
      WriteBytes(input, mutant.files[0].bytes);
      const ProgramResult result = run.Run(input, folder.File(""));
      ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1)
        << "exit " << result.exitCode << " (124 or 137: no end; above 128: a signal)\n" << result.out << result.err;
      const bool written = std::filesystem::exists(folder.File(run.output));
      if (result.exitCode == 1)
      {
        ++refused;
        EXPECT_FALSE(written) << "a refused file left an output";
        continue;
      }
      ASSERT_TRUE(written) << result.out << result.err;
      // A compressed file damaged in its data, or cut, has check sums and a
      // length that say so: taking it is only right where nothing changed.
      const bool dataDamage = description.find("in the data") != std::string::npos ||
                              description.find("cut at") != std::string::npos;
      if (compressed && dataDamage)
      {
        EXPECT_EQ(FileBytes(folder.File(run.output)), expected) << "damaged compressed data was taken as data";
      }
    }
    EXPECT_GT(refused, 0u) << format << ": no mutant was refused: the mutations do not reach the reader";
  }

  std::string TextTensors()
  {
    return "NRRD0004\ntype: float\ndimension: 4\nspace: left-posterior-superior\nsizes: 6 2 1 1\n"
           "space directions: none (1,0,0) (0,1,0) (0,0,1)\nkinds: 3D-symmetric-matrix domain domain domain\n"
           "encoding: ascii\nspace origin: (0,0,0)\nmeasurement frame: (0,1,0) (-1,0,0) (0,0,1)\n\n"
           "0.002 0.0001 0 0.0005 0 0.0005\n0.001 0 0.0002 0.001 0 0.0008\n";
  }

  const AppRun Converter{"VornFormatConverter", {"-i"}, {"-o"}, "out.nrrd"};
  const AppRun Indices{"VornDiffusionIndices", {"-i"}, {"--index", "fa", "-o"}, "fa.nrrd"};
} // namespace

TEST(NrrdAppFuzz, TextDwi)
{
  FuzzThroughApp("DWI NRRD (text)", FuzzSeed{{NrrdFile("dwi.nrrd", TextDwiNrrd().Text())}, false}, false, Converter,
                 80);
}

TEST(NrrdAppFuzz, GzipDwiAsWritten)
{
  TemporaryDirectory folder;
  TextDwiNrrd().Write(folder.File("text.nrrd"));
  ASSERT_EQ(Converter.Run(folder.File("text.nrrd"), folder.File("")).exitCode, 0);
  FuzzThroughApp("DWI NRRD (gzip)", FuzzSeed{{NrrdFile("dwi.nrrd", FileBytes(folder.File("out.nrrd")))}, true}, true,
                 Converter, 80);
}

TEST(NrrdAppFuzz, TextTensors)
{
  FuzzThroughApp("tensor NRRD (text)", FuzzSeed{{NrrdFile("t.dti", TextTensors())}, false}, false, Indices, 60);
}

TEST(NrrdAppFuzz, GzipTensorsAsWritten)
{
  TemporaryDirectory folder;
  TextDwiNrrd().Write(folder.File("dwi.nrrd"));
  const ProgramResult fit = RunProgram(BuiltProgram("VornTensorReconstruction"),
                                       {"-i", folder.File("dwi.nrrd"), "-o", folder.File("t")});
  ASSERT_EQ(fit.exitCode, 0) << fit.out << fit.err;
  FuzzThroughApp("tensor NRRD (gzip)", FuzzSeed{{NrrdFile("t.dti", FileBytes(folder.File("t.dti")))}, true}, true,
                 Indices, 60);
}
