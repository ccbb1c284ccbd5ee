/*
 * Checks how a command line turns into a map of typed values, how a refusal is reported, and how
 * output paths are vetted against inputs and split into stem and extension. The tables of parse
 * and file cases build a new parser for each row, capture the streams, and compare the map, the ok
 * flag and the error text. The file checks use real files, links and folders in a temporary
 * directory, because two paths are the same when they lead to the same file, however they are
 * spelt. The last test starts a built program, which ties exit codes to printed output.
 */
#include "vornCommandLineFiles.h"
#include "vornCommandLineParser.h"
#include "vornTestCaptureStreams.h"
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
  using Values = std::map<std::string, us::Any>;

  using StreamCapture = vorn::testing::CaptureStreams;

  /** Options shaped like the apps': -i and -o required, the rest optional. */
  void DeclareAppOptions(vornCommandLineParser &parser)
  {
    parser.setArgumentPrefix("--", "-");
    // With no long name the short one becomes the key of the result, here "i". The empty us::Any
    // means no default, and the false after it makes the option required.
    parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "", us::Any(), false);
    parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "", us::Any(), false);
    parser.addArgument("shOrder", "sh", vornCommandLineParser::Int, "SH order:", "", 4);
    parser.addArgument("threshold", "", vornCommandLineParser::Float, "Threshold:", "", 10); // int default on a float
    parser.addArgument("rotate_x", "", vornCommandLineParser::Float, "Rotate x:", "", 0.0);
    parser.addArgument("fix_seed", "", vornCommandLineParser::Int, "Seed:", "");
    parser.addArgument("resample", "", vornCommandLineParser::Bool, "Resample:", "");
    parser.addArgument("files", "", vornCommandLineParser::StringList, "Files:", "");
    // The two flags after the default are optional and ignoreRest. With the second one set, later
    // tokens are taken as text even when they are declared options.
    parser.addArgument("rest", "", vornCommandLineParser::StringList, "Rest:", "", us::Any(), true, true);
  }

  // Compares the held types first, then the contents. The pointer form of any_cast gives null for
  // another type, so only the branch of the held type is taken, and the reference form on b cannot
  // throw because the types are already known to agree.
  bool SameValue(const us::Any &a, const us::Any &b)
  {
    if (a.Type() != b.Type())
      return false;
    if (auto v = us::any_cast<std::string>(&a))
      return *v == us::any_cast<std::string>(b);
    if (auto v = us::any_cast<bool>(&a))
      return *v == us::any_cast<bool>(b);
    if (auto v = us::any_cast<int>(&a))
      return *v == us::any_cast<int>(b);
    // Floats are compared exactly, so the expected values must be written as float literals. A
    // plain 0.006 would be a double and fail at the type check.
    if (auto v = us::any_cast<float>(&a))
      return *v == us::any_cast<float>(b);
    if (auto v = us::any_cast<std::vector<std::string>>(&a))
      return *v == us::any_cast<std::vector<std::string>>(b);
    // A type without a branch above counts as different even when the contents agree, so a new
    // kind of option value needs its own branch here.
    return false;
  }

  // One command line with its outcome. The error field selects the checks: null means the parse
  // must succeed with the expected values, otherwise expected is not looked at.
  struct ParseCase
  {
    const char *name;
    std::vector<std::string> arguments; // after the program name
    Values expected;                    // besides i and o; empty result when error is set
    const char *error;                  // what the one error line must contain
  };

  // The loop over the cases adds these same values, "in.nii" and "out", to the expected map of
  // each successful row, so the two places must change together.
  const std::vector<std::string> io = {"-i", "in.nii", "-o", "out"};

  // Puts the required pair in front: {"-sh", "6"} becomes -i in.nii -o out -sh 6. Behind the
  // tested options it would be swallowed by --rest, and it would end the lists and missing values
  // that some rows need at the end of the line.
  std::vector<std::string> WithIo(std::vector<std::string> arguments)
  {
    arguments.insert(arguments.begin(), io.begin(), io.end());
    return arguments;
  }
} // namespace

TEST(CommandLineParserTest, ParsesByTheRulesTheAppsRelyOn)
{
  const std::vector<std::string> list = {"a.trk", "b.trk"};
  // The rows come in contrasting pairs. "-90" is a value although it starts with the short prefix,
  // while "-o" after "-i" is a declared option and leaves -i without one. A list ends at the
  // unknown --filez instead of taking it as a file, but --rest takes even the declared --files. An
  // absent --shOrder gives no key despite its default of 4, so a caller has to test for the key
  // before reading it.
  const ParseCase cases[] = {
    {"only the required options: absent optionals have no key, defaults are not inserted", io, {}, nullptr},
    {"short name gives the long key", WithIo({"-sh", "6"}), {{"shOrder", 6}}, nullptr},
    {"long name", WithIo({"--shOrder", "8"}), {{"shOrder", 8}}, nullptr},
    {"a repeated option: the last wins", WithIo({"-sh", "4", "--shOrder", "8"}), {{"shOrder", 8}}, nullptr},
    {"names are whole: -s is not -sh", WithIo({"-s", "6"}), {}, "Unknown option -s (see --help)"},
    {"float forms", WithIo({"--threshold", "0.006", "--rotate_x", "1e-3"}), {{"threshold", 0.006f}, {"rotate_x", 1e-3f}}, nullptr},
    {"negative values are values", WithIo({"--rotate_x", "-90", "--fix_seed", "-1"}), {{"rotate_x", -90.0f}, {"fix_seed", -1}}, nullptr},
    {"an int on a float option is a float", WithIo({"--threshold", "-3"}), {{"threshold", -3.0f}}, nullptr},
    {"a list runs to the next option", {"--files", "a.trk", "b.trk", "-i", "in.nii", "-o", "out"}, {{"files", list}}, nullptr},
    {"ignoreRest takes everything after it", WithIo({"--rest", "-x", "--files"}), {{"rest", std::vector<std::string>{"-x", "--files"}}}, nullptr},
    {"a bool takes no value", WithIo({"--resample", "1"}), {}, "\"1\": --resample takes no value"},
    {"a second value of a one-value option", {"-i", "a.nii", "b.nii", "-o", "out"}, {}, "\"b.nii\": -i takes one value"},
    {"a stray token before any option", {"stray", "-i", "in.nii", "-o", "out"}, {}, "Unexpected argument \"stray\""},
    {"an unknown option, nothing near it", WithIo({"--quiet"}), {}, "Unknown option --quiet (see --help)"},
    {"an unknown option before the required ones", {"--mask", "m.nii"}, {}, "Unknown option --mask"},
    {"dash for underscore", WithIo({"--rotate-x", "5"}), {}, "Unknown option --rotate-x (did you mean --rotate_x?)"},
    {"a typo", WithIo({"--treshold", "5"}), {}, "(did you mean --threshold?)"},
    {"case", WithIo({"--shorder", "6"}), {}, "(did you mean --shOrder?)"},
    {"a long name with the short prefix", WithIo({"-shOrder", "6"}), {}, "(did you mean --shOrder?)"},
    {"a list stops at an unknown option", WithIo({"--files", "a.trk", "--filez", "b.trk"}), {}, "(did you mean --files?)"},
    {"missing required option", {"-i", "in.nii"}, {}, "-o"},
    {"missing value at the end", {"-i", "in.nii", "-o"}, {}, "-o"},
    {"a declared option is no value", {"-i", "-o", "out"}, {}, "-i"},
    {"int refuses a fraction", WithIo({"-sh", "2.5"}), {}, "--shOrder"},
    {"int refuses trailing text", WithIo({"-sh", "12x"}), {}, "12x"},
    {"int refuses out of range", WithIo({"-sh", "99999999999"}), {}, "--shOrder"},
    {"float refuses a decimal comma", WithIo({"--threshold", "0,5"}), {}, "0,5"},
    {"float refuses nan", WithIo({"--threshold", "nan"}), {}, "--threshold"},
    {"an empty list", WithIo({"--files"}), {}, "--files"},
  };

  for (const ParseCase &c : cases)
  {
    SCOPED_TRACE(c.name);
    vornCommandLineParser parser;
    DeclareAppOptions(parser);
    // The first element stands for the program name, as in argv. The parser skips it, otherwise
    // "App" would be reported as a stray token.
    std::vector<std::string> arguments = {"App"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    StreamCapture capture;
    bool ok = !c.error;
    const Values parsed = parser.parseArguments(arguments, &ok);
    const std::string err = capture.Err();
    // Holds for both outcomes: parsing prints nothing to standard output, where an app's own
    // results go, and messages use the error stream.
    EXPECT_EQ(capture.Out(), "");
    if (c.error)
    {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(parsed.empty());
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      // A single newline means a single message. The --mask row also lacks -i and -o, yet only the
      // unknown option is reported.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      continue;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, "");
    Values expected = c.expected;
    expected["i"] = std::string("in.nii");
    expected["o"] = std::string("out");
    // The loop below visits only the expected keys, so the size check is what catches an extra
    // one, such as a default that was inserted. It stops the test here if the counts differ.
    ASSERT_EQ(parsed.size(), expected.size());
    for (const auto &[key, value] : expected)
    {
      // An assertion and not an expectation, because at() on a missing key would throw.
      ASSERT_TRUE(parsed.count(key)) << key;
      EXPECT_TRUE(SameValue(parsed.at(key), value)) << key << " = " << parsed.at(key).ToString();
    }
  }
}

TEST(CommandLineParserTest, HelpRequestsAndAppsThatDeclareHelp)
{
  for (const char *request : {"--help", "-h"})
  {
    SCOPED_TRACE(request);
    vornCommandLineParser parser;
    DeclareAppOptions(parser);
    StreamCapture capture;
    // Two things are wrong besides the request: "oops" is no integer, and the required -i and -o
    // are absent. Help still wins, although it comes last on the line.
    EXPECT_TRUE(parser.parseArguments({"App", "-sh", "oops", request}).empty()) << "help wins over errors";
    EXPECT_EQ(capture.Out(), parser.helpText());
    EXPECT_EQ(capture.Err(), "");
    // An empty result means either help or a refusal. helpShown and exitCode are what tells a
    // caller which one it was.
    EXPECT_TRUE(parser.helpShown());
    EXPECT_EQ(parser.exitCode(), EXIT_SUCCESS);
    // The next parse starts afresh: a refusal is a failure.
    EXPECT_TRUE(parser.parseArguments({"App", "-sh", "oops"}).empty());
    EXPECT_FALSE(parser.helpShown());
    EXPECT_EQ(parser.exitCode(), EXIT_FAILURE);
  }

  // A retired option still parses and is not in the help.
  {
    vornCommandLineParser parser;
    DeclareAppOptions(parser);
    parser.addArgument("noFlip", "f", vornCommandLineParser::Bool, "No flip:", "has no effect");
    // Retiring looks the option up by name, so it must follow the declaration; an unknown name
    // throws, as checked below.
    parser.retireArgument("noFlip");
    EXPECT_EQ(parser.helpText().find("noFlip"), std::string::npos) << parser.helpText();
    EXPECT_NE(parser.helpText().find("shOrder"), std::string::npos);
    // The result is keyed by the long name, so the short form -f is found under "noFlip".
    const Values parsed = parser.parseArguments({"App", "-i", "in", "-o", "out", "-f"});
    EXPECT_TRUE(parsed.count("noFlip"));
    EXPECT_THROW(parser.retireArgument("noSuchOption"), std::invalid_argument);
  }

  // An app that declares help itself gets it as a value and prints nothing.
  vornCommandLineParser parser;
  parser.addArgument("help", "h", vornCommandLineParser::Bool, "Help:", "show help");
  // Optional here, so that "-h" alone is a complete command line and the result holds the help
  // flag and nothing else.
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "", us::Any(), true);
  StreamCapture capture;
  const Values parsed = parser.parseArguments({"App", "-h"});
  EXPECT_EQ(capture.Out() + capture.Err(), "");
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_TRUE(us::any_cast<bool>(parsed.at("help")));
}

TEST(CommandLineParserTest, OutputsThatWouldLoseAnInputOrCannotBeWrittenAreRefused)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string input = folder.File("dwi.nii.gz");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before anything looks at the file. The same text is read back at the end of the test.
  std::ofstream(input) << "raw";
  std::filesystem::create_symlink(input, folder.File("link.nii.gz"));
  std::filesystem::create_directory(folder.File("sub"));
  // Leads to the input by way of "sub" and back, so the folder has to exist first. As text it
  // differs from the input path, and only resolving it shows that they are one file.
  const std::string otherSpelling = folder.File("sub") + "/../dwi.nii.gz";

  struct FileCase
  {
    const char *name;
    std::vector<std::string> arguments;
    const char *error; // nullptr: accepted
  };
  // The accepted rows show the limits of the check: an existing folder, a bare name and a device
  // are all valid outputs. In the list row neither x.nii nor y exists, and that does not keep the
  // match with the third input from being found.
  const FileCase cases[] = {
    {"output in an existing folder", {"-i", input, "-o", folder.File("out.nii.gz")}, nullptr},
    {"output into an existing folder (an output folder)", {"-i", input, "-o", folder.File("sub")}, nullptr},
    {"a bare name is in the current folder", {"-i", input, "-o", "out.nii.gz"}, nullptr},
    {"a device is written where it is", {"-i", input, "-o", "/dev/null"}, nullptr},
    {"output is the input", {"-i", input, "-o", input}, "it is the input"},
    {"output is the input through a link", {"-i", input, "-o", folder.File("link.nii.gz")}, "it is the input"},
    {"output is the input spelt otherwise", {"-i", input, "-o", otherSpelling}, "it is the input"},
    {"output is one of a list of inputs", {"-i", "x.nii", "--more", "y", input, "-o", input}, "it is the input"},
    {"missing folder", {"-i", input, "-o", folder.File("missing/out.nii.gz")}, "the folder"},
    {"a file where the folder should be", {"-i", input, "-o", input + "/out.nii.gz"}, "is not a folder"},
  };
  for (const FileCase &c : cases)
  {
    SCOPED_TRACE(c.name);
    vornCommandLineParser parser;
    // The last argument marks what the option's value names, an input or an output. This marking
    // is what brings in the path checks; the options of DeclareAppOptions carry none, so their
    // made-up names pass.
    parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "", us::Any(), false, false, false,
                       vornCommandLineParser::Input);
    parser.addArgument("more", "", vornCommandLineParser::StringList, "More:", "", us::Any(), true, false, false,
                       vornCommandLineParser::Input);
    parser.addArgument("", "o", vornCommandLineParser::String, "Output:", "", us::Any(), false, false, false,
                       vornCommandLineParser::Output);
    std::vector<std::string> arguments = {"App"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    StreamCapture capture;
    bool ok = false;
    const Values parsed = parser.parseArguments(arguments, &ok);
    EXPECT_EQ(ok, c.error == nullptr) << capture.Err();
    if (c.error)
    {
      EXPECT_TRUE(parsed.empty());
      EXPECT_NE(capture.Err().find(c.error), std::string::npos) << capture.Err();
      // The message must also name the option, so that the user knows which of several paths was
      // refused.
      EXPECT_NE(capture.Err().find("(option -o)"), std::string::npos) << capture.Err();
    }
  }
  // Read after all the rows. Opening an output for writing as a trial would have emptied the input
  // in the rows where both are the same file.
  std::ifstream kept(input);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "raw");
  // Checking a path must not create its folder either.
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

// The extension is the name's last one; ".gz" keeps the one before it.
TEST(CommandLineParserTest, FileExtensionsFromTheLastDot)
{
  // Only the name after the last slash counts, so the dot in "results.v2/subject" gives no
  // extension. A dot that starts the name belongs to it: ".hidden" has no extension,
  // ".hidden.nrrd" has ".nrrd". With ".gz" the part before joins in, so "a.tar.gz" gives
  // ".tar.gz", while "x.gz" has no such part and gives ".gz".
  const std::pair<const char *, const char *> cases[] = {
    {"tracts.v2.fib", ".fib"},         {"out/sub.qball.nii.gz", ".nii.gz"}, {"dwi.nii", ".nii"},
    {"results.v2/subject", ""},        {"./.hidden", ""},                   {".hidden.nrrd", ".nrrd"},
    {"name.", "."},                    {"x.gz", ".gz"},                     {"a.tar.gz", ".tar.gz"},
    {"folder/", ""},                   {"", ""},
  };
  for (const auto &[path, extension] : cases)
  {
    EXPECT_EQ(vorn::FileExtension(path), extension) << path;
    // Stem and extension must join to the exact path again, so both functions have to cut at the
    // same place: "dwi.nii" splits into "dwi" and ".nii", and an empty extension leaves the path
    // whole.
    EXPECT_EQ(vorn::WithoutFileExtension(path) + extension, path) << path;
  }
}

// Outputs the app names from a stem: a numbered family member that is an
// input is refused (by file, so a link counts), as are two equal outputs.
TEST(CommandLineParserTest, OutputFamiliesAndRepeatedOutputs)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string stem = folder.File("run_");
  const std::string member = stem + "Cluster_12.fib";
  std::ofstream(member) << "tracts";
  std::filesystem::create_symlink(member, folder.File("link.fib"));
  // Fits the family's beginning and ending, but the "x" between them does not match [0-9]+, so
  // this file may be an input.
  const std::string other = folder.File("run_Cluster_x.fib");
  std::ofstream(other) << "not a member";

  // Turns the exception into its text, so that an empty string means the family was accepted and a
  // refusal can be searched for its reason.
  auto problem = [&](const std::string &before, const std::string &middle, const std::string &after,
                     const std::vector<std::string> &inputs) {
    try
    {
      vorn::RequireWritableOutputFamily(before, middle, after, inputs);
      return std::string();
    }
    catch (const std::invalid_argument &e)
    {
      return std::string(e.what());
    }
  };
  // The beginning, digits and ending together give run_Cluster_12.fib, which is the input. The
  // message repeats the input's path.
  EXPECT_NE(problem(stem + "Cluster_", "[0-9]+", ".fib", {member}).find("it is the input " + member), std::string::npos);
  EXPECT_NE(problem(stem + "Cluster_", "[0-9]+", ".fib", {folder.File("link.fib")}).find("it is the input"),
            std::string::npos);
  // Each of these three differs from the refused case in one part: the middle, the ending or the
  // beginning. One part that does not fit is enough to be accepted.
  EXPECT_EQ(problem(stem + "Cluster_", "[0-9]+", ".fib", {other}), "");
  EXPECT_EQ(problem(stem + "Cluster_", "[0-9]+", ".trk", {member}), "");
  EXPECT_EQ(problem(stem + "Centroid_", "[0-9]+", ".fib", {member}), "");
  // With no inputs at all the folder is still checked.
  EXPECT_NE(problem(folder.File("missing/run_"), "[0-9]+", ".fib", {}).find("does not exist"), std::string::npos);

  const std::string out = folder.File("a.nii.gz");
  // The equal names are not neighbours, so comparing each output only with the next one would miss
  // them.
  EXPECT_THROW(vorn::RequireWritableOutputs({out, folder.File("b.nii.gz"), out}), std::invalid_argument);
  EXPECT_NO_THROW(vorn::RequireWritableOutputs({out, folder.File("b.nii.gz")}, {member}));
}

TEST(CommandLineParserTest, RequiredBoolAndAnyCastMismatch)
{
  vornCommandLineParser parser;
  // A required flag can only ever be given as true, which makes it a confirmation: without
  // --confirm the parse is refused.
  parser.addArgument("confirm", "", vornCommandLineParser::Bool, "Confirm:", "", us::Any(), false);
  {
    // The inner block ends the capture before the second parse and the cast check, which need
    // none.
    StreamCapture capture;
    EXPECT_TRUE(parser.parseArguments({"App"}).empty());
    EXPECT_NE(capture.Err().find("--confirm"), std::string::npos);
  }
  // Not const, because operator[] below needs a map it may change.
  Values parsed = parser.parseArguments({"App", "--confirm"});
  ASSERT_EQ(parsed.size(), 1u);
  try
  {
    us::any_cast<int>(parsed["confirm"]);
    // Reached only when the cast did not throw. FAIL returns from the test and throws nothing
    // itself, so the handler below cannot hide it.
    FAIL() << "a bool read as int must throw";
  }
  catch (const std::exception &e)
  {
    EXPECT_STREQ(e.what(), "Failed to convert between Any types");
  }
}

TEST(CommandLineParserTest, HelpTextShowsGroupsOptionsAndDefaults)
{
  vornCommandLineParser parser;
  parser.setDescription("Fits tensors.");
  parser.setArgumentPrefix("--", "-");
  parser.beginGroup("1. Mandatory arguments:");
  parser.addArgument("", "i", vornCommandLineParser::String, "Input:", "input image", us::Any(), false);
  // Options declared after the group is closed are listed under the heading "Options:", as the
  // expected parts below show.
  parser.endGroup();
  parser.addArgument("b0_threshold", "t", vornCommandLineParser::Float, "b0 threshold:", "below is b0", 0.5);
  parser.addArgument("sh_order", "", vornCommandLineParser::Int, "SH order:");
  parser.setTitle("Tensor Reconstruction"); // after the options, as some apps do
  parser.setContributor("ZOL");

  // The text is put together from what is declared at the time of the call, so the title, set
  // last, still comes first, with the description under it.
  const std::string help = parser.helpText();
  // An option's help without its GUI label, which would repeat it; the label
  // where there is no help. No contributor line.
  for (const char *part : {"Tensor Reconstruction\nFits tensors.\n", "1. Mandatory arguments:\n  -i\n",
                           "\n      input image [string, required]", "Options:\n  -t, --b0_threshold\n",
                           "\n      below is b0 [float, default: 0.5]", "\n      SH order: [int]"})
    EXPECT_NE(help.find(part), std::string::npos) << part << "\n---\n" << help;
  // The search is case sensitive: the label "Input:" must be missing while the help text "input
  // image" is there.
  for (const char *absent : {"Input:", "b0 threshold:", "ZOL", "Contributor"})
    EXPECT_EQ(help.find(absent), std::string::npos) << absent << "\n---\n" << help;
}

TEST(CommandLineParserTest, DeclarationsThatCannotWorkThrow)
{
  vornCommandLineParser parser;
  parser.addArgument("out", "o", vornCommandLineParser::String, "Output:");
  // Three refusals: no name at all, a short name that "out" already holds, and a number that is no
  // option type, which takes a cast to pass.
  EXPECT_THROW(parser.addArgument("", "", vornCommandLineParser::Int, "x"), std::invalid_argument);
  EXPECT_THROW(parser.addArgument("other", "o", vornCommandLineParser::Int, "x"), std::invalid_argument);
  EXPECT_THROW(parser.addArgument("x", "", static_cast<vornCommandLineParser::Type>(9), "x"), std::invalid_argument);
}

TEST(CommandLineParserTest, AnAppRunAsAProcess)
{
  using vorn::testing::BuiltProgram;
  using vorn::testing::RunProgram;
  const std::string program = BuiltProgram("VornCommandLineParserCheck");

  // The required -i and -o are absent, yet help ends with 0 and an empty error stream, so a script
  // can ask for it without seeing a failure.
  const auto help = RunProgram(program, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Parser Check"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("1. Mandatory arguments:"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  // A refusal as a script sees it: exit code 1, nothing on standard output, and one line on the
  // error stream that names the absent option.
  const auto missing = RunProgram(program, {"-o", "out.nii"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("-i"), std::string::npos) << missing.err;
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;

  const auto run = RunProgram(program, {"-i", "in.nii", "-o", "out.nii", "-sh", "6", "--b0_threshold", "2.5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The lines come in the order of the map's keys, not of the command line, so b0_threshold is
  // first although given last. -sh appears under its long name, and flip_x, which was not given,
  // has no line.
  EXPECT_EQ(run.out, "b0_threshold=2.5\ni=in.nii\no=out.nii\nshOrder=6\n");
}
