// Every program that parses options refuses, before any work, a command line
// that would lose something: an option it does not know, an output that is
// one of its inputs, an output in a folder that is not there. The inputs are
// files that no reader takes, so an app that started working would fail with
// another message.

#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using namespace vorn::testing;

namespace
{
  // Placeholders of the command lines below.
  const std::string In = "<in>";       // the input file that -o must not overwrite
  const std::string Other = "<other>"; // a second input file
  const std::string Folder = "<dir>";  // an input folder
  const std::string Out = "<out>";     // the output (a file, a prefix or a folder)

  struct App
  {
    const char *name;
    std::vector<std::string> arguments; // the required options and nothing else
  };

  /** The programs that parse options, each with its smallest full command line. */
  const std::vector<App> &Apps()
  {
    static const std::vector<App> apps = {
      {"VornCommandLineParserCheck", {"-i", In, "-o", Out}},
      {"VornCopyGeometry", {"-i", In, "-o", Out, "-r", Other}},
      {"VornDicomImport", {"-i", In, "-o", Out}},
      {"VornDiffusionDicomLoader", {"-i", Folder, "-o", Out}},
      {"VornDiffusionIndices", {"-i", In, "-o", Out, "--index", "fa"}},
      {"VornDiffusionIvimFit", {"-i", In, "-o", Out}},
      {"VornDiffusionKurtosisFit", {"-i", In, "-o", Out}},
      {"VornDwiRigidRegistration", {"-f", Other, "-m", In, "-o", Out}},
      {"VornFiberClustering", {"-i", In, "-o", Out}},
      {"VornFiberColoring", {"-i", In, "-o", Out}},
      {"VornFiberDirectionExtraction", {"-i", In, "-o", Out, "--mask", Other}},
      {"VornFiberExtraction", {"-i", In, "-o", Out, "-pf1", Other}},
      {"VornFiberExtractionRoi", {"-i", In, "-o", Out, "--rois", Other}},
      {"VornFiberJoin", {"-i", In, Other, "-o", Out}},
      {"VornFiberModification", {"-i", In, "-o", Out}},
      {"VornFiberScreenshot", {"-i", In, "-o", Out}},
      {"VornFiberStatistics", {"-i", In, "-o", Out}},
      {"VornFilterOutliersByTractDensity", {"-i", In, "-o", Out}},
      {"VornFitFibersToImage", {"-i1", Other, "-i2", In, "-o", Out}},
      {"VornFormatConverter", {"-i", In, "-o", Out}},
      {"VornGlobalTractography", {"-i", In, "-o", Out, "--parameters", Other, "--mask", Other}},
      {"VornImageResampler", {"-i", In, "-o", Out, "-s", "1,1,1"}},
      {"VornMultishellMethods", {"-i", In, "-o", Out, "-b", "mean", "-D"}},
      {"VornNerosim", {"-i", In, "-o", Out, "-p", Other}},
      {"VornOdfPeakExtraction", {"-i", In, "-o", Out}},
      {"VornPhantomDwi", {"-o", Out}},
      {"VornQballReconstruction", {"-i", In, "-o", Out}},
      {"VornRandomFiberPhantom", {"-o", Out}},
      {"VornShToOdfImage", {"-i", In, "-o", Out}},
      {"VornSift2WeightImport", {"-i", In, "-o", Out, "--weights", Other}},
      {"VornStreamlineTractography", {"-i", In, "-o", Out, "--type", "Tensor"}},
      {"VornTensorReconstruction", {"-i", In, "-o", Out}},
      {"VornTractDensity", {"-i", In, "-o", Out}},
    };
    return apps;
  }

  /** The programs that take no options of the parser's kind (the workbench
   *  takes files; the others are demonstration, benchmark and check programs
   *  with positional arguments). */
  const std::set<std::string> &ProgramsWithoutOptions()
  {
    static const std::set<std::string> programs = {
      "VornWorkbench", "VornLogCheck", "VornItkIoProbe", "VornPhantomFaSummary", "VornPhantomPeakSummary",
      "VornPhantomDensitySummary", "VornPngSummary", "VornFaDifference", "VornShPeaksPhantom", "VornGibbsBenchData",
      "VornFitBenchPhantom", "VornHeadMotionBench", "VornFieldInversionBench", "VornPyramidBench",
      "VornDenoisingBench", "VornFieldmapBench", "VornViewBench", "VornNerosimViewBench", "VornFiberGenerationBench"};
    return programs;
  }

  std::string Slurp(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  /** The files of a folder tree, as relative paths. */
  std::set<std::string> FilesIn(const std::filesystem::path &folder)
  {
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
      files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
  }

  /** One app's inputs (not readable as data) and a folder for its outputs. */
  struct Workspace
  {
    TemporaryDirectory folder;
    std::string in, other, inputFolder, outputs;
    std::set<std::string> before;

    Workspace()
    {
      in = folder.File("in.nii.gz");
      other = folder.File("other.nii.gz");
      inputFolder = folder.File("inputs");
      outputs = folder.File("outputs");
      std::ofstream(in, std::ios::binary) << "not an image, a tractogram or a table";
      std::ofstream(other, std::ios::binary) << "not data either";
      std::filesystem::create_directory(inputFolder);
      std::filesystem::create_directory(outputs);
      before = FilesIn(folder.Path());
    }

    std::vector<std::string> Arguments(const App &app, const std::string &out) const
    {
      std::vector<std::string> arguments;
      for (const std::string &a : app.arguments)
        arguments.push_back(a == In ? in : a == Other ? other : a == Folder ? inputFolder : a == Out ? out : a);
      return arguments;
    }

    bool HasInput(const App &app) const
    {
      return std::find(app.arguments.begin(), app.arguments.end(), In) != app.arguments.end() ||
             std::find(app.arguments.begin(), app.arguments.end(), Folder) != app.arguments.end();
    }
  };

  void ExpectOneLineNaming(const ProgramResult &run, const std::string &text)
  {
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
} // namespace

TEST(AppCommandLines, EveryProgramWithOptionsIsInTheTable)
{
  // The list of programs the build made (see Testing/Readme).
  const std::filesystem::path list =
    std::filesystem::path(BuiltProgram("VornFormatConverter")).parent_path().parent_path() / "vorn_apps.txt";
  ASSERT_TRUE(std::filesystem::exists(list)) << list;
  std::istringstream names(Slurp(list.string()));
  std::set<std::string> tabled;
  for (const App &app : Apps())
    tabled.insert(app.name);
  for (std::string name; std::getline(names, name);)
  {
    if (!name.empty())
    {
      EXPECT_TRUE(tabled.count(name) || ProgramsWithoutOptions().count(name))
        << name << " is neither in the table of apps with options nor among the programs without";
    }
  }
}

TEST(AppCommandLines, RefusedBeforeAnyWorkAndNothingWritten)
{
  for (const App &app : Apps())
  {
    SCOPED_TRACE(app.name);
    const std::string program = BuiltProgram(app.name);
    Workspace w;
    const std::string out = w.outputs + "/result";

    struct Case
    {
      const char *what;
      std::vector<std::string> arguments;
      std::string named; // what the one line on standard error must contain
    };
    std::vector<Case> cases = {
      {"an unknown option", w.Arguments(app, out), "--no-such-option"},
      {"a misspelled option", w.Arguments(app, out), "--seed-image"},
      {"an output in a missing folder", w.Arguments(app, w.folder.File("missing/result")), "does not exist"},
    };
    cases[0].arguments.insert(cases[0].arguments.end(), {"--no-such-option", "1"});
    cases[1].arguments.insert(cases[1].arguments.end(), {"--seed-image", w.other});
    if (w.HasInput(app))
    {
      const bool folderInput =
        std::find(app.arguments.begin(), app.arguments.end(), Folder) != app.arguments.end();
      cases.push_back({"-o naming the input", w.Arguments(app, folderInput ? w.inputFolder : w.in), "is the input"});
      // Another spelling of the same file.
      const std::string again = folderInput ? w.outputs + "/../inputs" : w.outputs + "/../in.nii.gz";
      cases.push_back({"-o naming the input by another path", w.Arguments(app, again), "is the input"});
    }

    const std::string input = Slurp(w.in);
    for (const Case &c : cases)
    {
      SCOPED_TRACE(c.what);
      const ProgramResult run = RunProgram(program, c.arguments);
      ExpectOneLineNaming(run, c.named);
      EXPECT_EQ(FilesIn(w.folder.Path()), w.before) << "something was written";
      EXPECT_EQ(Slurp(w.in), input);
    }
  }
}
