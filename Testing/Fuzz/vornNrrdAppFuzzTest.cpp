// Mutants of NRRD DWIs and tensor files (text-encoded and as the toolkit
// writes them, gzip), each run through the app that reads it under a time
// bound set from the seed's own run: the app exits with 0 or 1 (a signal or
// a kill by the bound fails, and the mutant is kept), writes nothing when it
// refuses, and a mutant it accepts either gives the original's output or was
// changed where the file says what it holds (its header, or the values of
// text data). Damage to compressed data is never taken as data; a mutant
// that is still sound (the seed's bytes, or text data whose values are
// still numbers, as many as before) is never refused.

#include "vornDamagedNrrdFiles.h"
#include "vornFileFuzzer.h"
#include "vornFuzzAppRun.h"
#include "vornFuzzSeeds.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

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

    BoundedRun Run(const std::string &input, const std::string &folder, double seconds = 300) const
    {
      std::vector<std::string> all = before;
      all.push_back(input);
      all.insert(all.end(), after.begin(), after.end());
      all.push_back(folder + "/" + output);
      return RunBounded(BuiltProgram(app), all, seconds);
    }
  };

  void WriteBytes(const std::string &path, const std::string &bytes)
  {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  /** The values of a text NRRD's data, where each is a number; nothing
   *  where the file is not text-encoded or a value is none. */
  std::optional<std::size_t> TextValueCount(const std::string &bytes)
  {
    const auto blank = bytes.find("\n\n");
    if (blank == std::string::npos || bytes.find("\nencoding: ascii\n") == std::string::npos)
      return std::nullopt;
    static const std::regex number(R"([-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?)");
    std::istringstream data(bytes.substr(blank + 2));
    std::size_t count = 0;
    for (std::string token; data >> token; ++count)
      if (!std::regex_match(token, number) || !std::isfinite(std::strtod(token.c_str(), nullptr)))
        return std::nullopt;
    return count;
  }

  /** Runs the app on the seed and on its mutants. */
  void FuzzThroughApp(const std::string &format, const FuzzSeed &seed, bool compressed, const AppRun &run,
                      unsigned int defaultMutants)
  {
    const FuzzSettings settings = FuzzSettingsFromEnvironment(defaultMutants);
    TemporaryDirectory original;
    WriteBytes(original.File(seed.files[0].name), seed.files[0].bytes);
    const BoundedRun first = run.Run(original.File(seed.files[0].name), original.File(""));
    ASSERT_EQ(first.exitCode, 0) << format << ": the seed itself\n" << first.Describe();
    const std::string expected = FileBytes(original.File(run.output));
    const double bound = TimeBound(first.seconds);
    const std::optional<std::size_t> seedValues = TextValueCount(seed.files[0].bytes);

    FileMutator mutator(seed, settings.seed);
    unsigned int refused = 0;
    const ::testing::TestResult *results = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (unsigned int i = 0; i < settings.mutants; ++i)
    {
      std::string description;
      const FuzzSeed mutant = mutator.Next(description);
      SCOPED_TRACE(format + " mutant " + std::to_string(i) + " (VORN_FUZZ_SEED=" + std::to_string(settings.seed) +
                   "): " + description);
      TemporaryDirectory folder;
      const std::string input = folder.File(mutant.files[0].name);
      WriteBytes(input, mutant.files[0].bytes);
      const int failuresBefore = results->total_part_count();
      const bool unchanged = mutant.files[0].bytes == seed.files[0].bytes;
      // Text data damaged into other numbers, as many: a sound file.
      const bool sound = unchanged || (seedValues && description.find("in the data") != std::string::npos &&
                                       TextValueCount(mutant.files[0].bytes) == seedValues);
      [&] {
        const BoundedRun result = run.Run(input, folder.File(""), bound);
        ASSERT_TRUE(result.Ended()) << result.Describe();
        const bool written = std::filesystem::exists(folder.File(run.output));
        if (result.exitCode == 1)
        {
          ++refused;
          EXPECT_FALSE(written) << "a refused file left an output";
          EXPECT_FALSE(sound) << "a sound file was refused: " << result.err;
          return;
        }
        ASSERT_TRUE(written) << result.Describe();
        // A compressed file damaged in its data, or cut, has check sums and a
        // length that say so: taking it is only right where nothing changed.
        const bool dataDamage = description.find("in the data") != std::string::npos ||
                                description.find("cut at") != std::string::npos;
        if ((compressed && dataDamage) || unchanged)
        {
          EXPECT_EQ(FileBytes(folder.File(run.output)), expected) << "damaged compressed data was taken as data";
        }
      }();
      if (results->total_part_count() > failuresBefore)
      {
        ADD_FAILURE() << "the mutant is kept in " << KeepMutant(format, i, {input});
        if (::testing::Test::HasFatalFailure())
          return; // a crash or a hang: the mutants after it would only repeat it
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
