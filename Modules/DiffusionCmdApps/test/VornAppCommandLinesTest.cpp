// Every program that parses options refuses, before any work, a command line
// that would lose something: an option it does not know, an output that is
// one of its inputs (also one the app names from the stem it is given), an
// output in a folder that is not there. The inputs are files that no reader
// takes, so an app that started working would fail with another message.
// Every one of them shows its help on standard output and exits with 0.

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

  /** A name an app builds from the stem "-o <stem>", given to one of its
   *  inputs: the app must refuse to write over it. */
  struct BuiltName
  {
    std::string input;              // the placeholder (In or Other) that names the file
    std::string suffix;             // what the app adds to the stem
    std::vector<std::string> extra = {}; // the options that make it write that name
  };

  struct App
  {
    const char *name;
    std::vector<std::string> arguments; // the required options and nothing else
    std::vector<BuiltName> built = {};  // the names it builds from -o, where it does
  };

  /** The programs that parse options, each with its smallest full command line. */
  const std::vector<App> &Apps()
  {
    static const std::vector<App> apps = {
      {"VornCommandLineParserCheck", {"-i", In, "-o", Out}},
      {"VornCopyGeometry", {"-i", In, "-o", Out, "-r", Other}},
      {"VornDicomImport", {"-i", In, "-o", Out}},
      {"VornDiffusionDicomLoader", {"-i", Folder, "-o", Out}},
      {"VornDiffusionIndices", {"-i", In, "-o", Out, "--index", "fa"}, {{In, ".nii.gz"}}},
      {"VornDiffusionIvimFit", {"-i", In, "-o", Out}, {{In, "_D_map.nrrd"}, {In, "_f_map.nii", {"--output_type", ".nii"}}}},
      {"VornDiffusionKurtosisFit", {"-i", In, "-o", Out}, {{In, "_AKC_map.nrrd"}, {Other, "_ADC_map.nrrd", {"--mask", Other}}}},
      {"VornDwiRigidRegistration", {"-f", Other, "-m", In, "-o", Out}},
      {"VornFiberClustering", {"-i", In, "-o", Out}, {{In, "Cluster_12.fib"}, {In, "Centroid_0.trk", {"--output_centroids", "--file_ending", ".trk"}}}},
      {"VornFiberColoring", {"-i", In, "-o", Out}},
      {"VornFiberDirectionExtraction", {"-i", In, "-o", Out, "--mask", Other}, {{In, "_DIRECTIONS.nii.gz"}, {Other, "_NUM_DIRECTIONS.nrrd", {"--verbose", "--file_ending", ".nrrd"}}}},
      {"VornFiberExtraction", {"-i", In, "-o", Out, "-pf1", Other}},
      {"VornFiberExtractionRoi", {"-i", In, "-o", Out, "--rois", Other}, {{In, ".trk"}, {Other, "_negatives.trk", {"--output_negatives"}}}},
      {"VornFiberJoin", {"-i", In, Other, "-o", Out}},
      {"VornFiberModification", {"-i", In, "-o", Out}},
      {"VornFiberScreenshot", {"-i", In, "-o", Out}},
      {"VornFiberStatistics", {"-i", In, "-o", Out}},
      {"VornFilterOutliersByTractDensity", {"-i", In, "-o", Out}},
      {"VornFitFibersToImage", {"-i1", Other, "-i2", In, "-o", Out}, {{Other, "_fitted.fib", {"--join_tracts"}}, {In, "_residual_image.nii.gz", {"--save_res"}}}},
      {"VornFormatConverter", {"-i", In, "-o", Out}},
      {"VornGlobalTractography", {"-i", In, "-o", Out, "--parameters", Other, "--mask", Other}},
      {"VornImageResampler", {"-i", In, "-o", Out, "-s", "1,1,1"}},
      {"VornMultishellMethods", {"-i", In, "-o", Out, "-b", "mean", "-D"}, {{In, "_ADC.dwi"}}},
      {"VornNerosim", {"-i", In, "-o", Out, "-p", Other}, {{In, ".nii.gz"}, {In, ".bvals"}, {Other, ".nsx", {"-v"}}, {In, "_Compartment2.nii.gz", {"-v"}}}},
      {"VornOdfPeakExtraction", {"-i", In, "-o", Out}, {{In, "_PEAKS.nrrd"}}},
      {"VornPhantomDwi", {"-o", Out}},
      {"VornQballReconstruction", {"-i", In, "-o", Out}, {{In, ".nii.gz"}, {In, ".odf", {"--output_sampled"}}}},
      {"VornRandomFiberPhantom", {"-o", Out}},
      {"VornShToOdfImage", {"-i", In, "-o", Out}},
      {"VornSift2WeightImport", {"-i", In, "-o", Out, "--weights", Other}},
      {"VornStreamlineTractography", {"-i", In, "-o", Out, "--type", "Tensor"}},
      {"VornTensorReconstruction", {"-i", In, "-o", Out}, {{In, ".dti"}}},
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
      "VornDenoisingBench", "VornFieldmapBench", "VornViewBench", "VornNerosimViewBench", "VornFiberGenerationBench",
      "VornThreadCheck"};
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
      {"no arguments", {}, "Missing required option"},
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

TEST(AppCommandLines, NamesBuiltFromTheStemThatAreInputsAreRefused)
{
  for (const App &app : Apps())
    for (const BuiltName &b : app.built)
    {
      SCOPED_TRACE(std::string(app.name) + " " + b.suffix);
      Workspace w;
      const std::string stem = w.outputs + "/result";
      const std::string input = stem + b.suffix;
      std::ofstream(input, std::ios::binary) << "an input the app would write over";
      const std::set<std::string> before = FilesIn(w.folder.Path());

      std::vector<std::string> arguments = w.Arguments(app, stem);
      arguments.insert(arguments.end(), b.extra.begin(), b.extra.end());
      const std::string placeholderPath = b.input == In ? w.in : w.other;
      for (std::string &a : arguments)
        if (a == placeholderPath || a == b.input)
          a = input;

      const ProgramResult run = RunProgram(BuiltProgram(app.name), arguments);
      ExpectOneLineNaming(run, "it is the input " + input);
      EXPECT_EQ(FilesIn(w.folder.Path()), before) << "something was written";
      EXPECT_EQ(Slurp(input), "an input the app would write over");
    }
}

TEST(AppCommandLines, HelpGoesToStandardOutputAndExitsWithZero)
{
  for (const App &app : Apps())
  {
    SCOPED_TRACE(app.name);
    const std::string program = BuiltProgram(app.name);
    Workspace w;
    // The help wins over everything else on the command line, a mistake included.
    std::vector<std::string> full = w.Arguments(app, w.outputs + "/result");
    full.insert(full.end(), {"--no-such-option", "--help"});
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"--help"}, {"-h"}, full})
    {
      SCOPED_TRACE(arguments.front());
      const ProgramResult run = RunProgram(program, arguments);
      EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
      EXPECT_NE(run.out.find("\n  -o"), std::string::npos) << "no options listed:\n" << run.out;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(FilesIn(w.folder.Path()), w.before) << "something was written";
    }
  }
}

TEST(AppCommandLines, ADwiWrittenBesideItsInputKeepsTheInputsGradientFiles)
{
  // in.nii as the output of in.nii.gz would write in.bvals and in.bvecs.
  struct Case
  {
    const char *app;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
    {"VornFormatConverter", {"-i", In, "-o", Out}},
    {"VornDicomImport", {"-i", In, "-o", Out}},
    {"VornImageResampler", {"-i", In, "-o", Out, "-s", "1,1,1"}},
    {"VornDwiRigidRegistration", {"-f", Other, "-m", In, "-o", Out}},
    // Co-registered in.nii.gz gives in_registered.nii.gz, whose gradient files
    // are those of the co-registered in_registered.nii.
    {"VornDwiRigidRegistration", {"-f", Other, "-m", Other, "-o", "<elsewhere>", "--coreg", In, "<coreg>"}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.app);
    Workspace w;
    const std::string coreg = w.folder.File("in_registered.nii");
    for (const std::string &gradients : {w.folder.File("in.bvals"), w.folder.File("in.bvecs"),
                                         w.folder.File("in_registered.bval"), w.folder.File("in_registered.bvec")})
      std::ofstream(gradients) << "0 1000\n";
    std::ofstream(coreg) << "not an image";
    const std::set<std::string> before = FilesIn(w.folder.Path());
    App app{c.app, c.arguments};
    std::vector<std::string> arguments = w.Arguments(app, w.folder.File("in.nii"));
    for (std::string &a : arguments)
      a = a == "<elsewhere>" ? w.folder.File("moved.nii") : a == "<coreg>" ? coreg : a;
    const ProgramResult run = RunProgram(BuiltProgram(c.app), arguments);
    ExpectOneLineNaming(run, "which would be lost");
    EXPECT_EQ(FilesIn(w.folder.Path()), before) << "something was written";
    EXPECT_EQ(Slurp(w.folder.File("in.bvals")), "0 1000\n");
  }
}
