/*
 * Runs the built phantom program with small, fixed-seed settings and judges it by its exit code,
 * its console text and the files it leaves. The helpers build an argument list, vary one option of
 * it and start the program. The first test compares several runs, each with its own prefix in one
 * temporary folder; the second varies the options of a valid command line and expects its output
 * folder to stay empty.
 */
#include "vornFiberAppsTestHelpers.h"

#include <filesystem>
#include <regex>

using namespace vorn::testing;

namespace
{
  ProgramResult Phantom(std::vector<std::string> arguments)
  {
    return RunProgram(BuiltProgram("VornRandomFiberPhantom"), arguments);
  }

  std::vector<std::string> Small(const std::string &prefix)
  {
    return {"--num_bundles", "3",     "--size_x",       "60", "--size_y",       "60", "--size_z",
            "60",            "--min_radius", "3",       "--max_radius", "6",  "--min_stepsize", "5",
            "--max_stepsize", "10",   "--fix_seed",     "0",  "-o",             prefix};
  }

  /** The arguments with the option set to the value (replaced where it is given). */
  std::vector<std::string> With(std::vector<std::string> arguments, const std::string &option, const std::string &value)
  {
    // The list is a copy, so the caller's stays as it was. An option already present must have its
    // value right after it: "--size_y" with "-10" overwrites the 60 that Small gives, while
    // "--compress", which Small leaves out, is appended with its value.
    const auto it = std::find(arguments.begin(), arguments.end(), option);
    if (it == arguments.end())
      arguments.insert(arguments.end(), {option, value});
    else
      *(it + 1) = value;
    return arguments;
  }

  std::size_t PointsOf(const std::string &path)
  {
    return ReadTractogram(path)->GetFiberPolyData()->GetNumberOfPoints();
  }
} // namespace

TEST(VornRandomFiberPhantom, WritesOneReproducibleTractogramPerBundle)
{
  TemporaryDirectory folder;
  const std::string out = folder.File("out") + "/";
  std::filesystem::create_directories(out);
  const ProgramResult run = Phantom(Small(out));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Bundle_1.fib", "Bundle_2.fib", "Bundle_3.fib"}));

  // The log reports each bundle's fiber count; the files hold those fibers.
  std::vector<unsigned int> logged;
  const std::regex count("Num\\. fibers: ([0-9]+)");
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), count); it != std::sregex_iterator(); ++it)
    logged.push_back(std::stoul((*it)[1]));
  // Must stop the test on a mismatch, since logged[n - 1] below would read past the end of a
  // shorter list. Matches are kept in log order, so entry 0 belongs to Bundle_1.
  ASSERT_EQ(logged.size(), 3u) << run.out;
  for (unsigned int n = 1; n <= 3; ++n)
    EXPECT_EQ(ReadTractogram(out + "Bundle_" + std::to_string(n) + ".fib")->GetNumFibers(), logged[n - 1]);

  const std::string again = folder.File("again") + "/";
  std::filesystem::create_directories(again);
  ASSERT_EQ(Phantom(Small(again)).exitCode, 0);
  for (const std::string name : {"Bundle_1.fib", "Bundle_2.fib", "Bundle_3.fib"})
    EXPECT_EQ(ReadText(out + name), ReadText(again + name)) << name;

  // Without compression the bundles keep more points.
  const std::string raw = folder.File("raw") + "/";
  std::filesystem::create_directories(raw);
  ASSERT_EQ(Phantom(With(Small(raw), "--compress", "0")).exitCode, 0);
  EXPECT_GT(PointsOf(raw + "Bundle_1.fib"), PointsOf(out + "Bundle_1.fib"));
  // Compression may drop points but not fibers, so the count logged by the compressed run holds
  // here too.
  EXPECT_EQ(ReadTractogram(raw + "Bundle_1.fib")->GetNumFibers(), logged[0]);

  // The prefix is used as it stands: without "/" the files land beside the folder.
  ASSERT_EQ(Phantom(Small(folder.File("beside"))).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.File("besideBundle_2.fib")));
}

TEST(VornRandomFiberPhantom, RefusesBadOptionsWithoutWriting)
{
  TemporaryDirectory folder;
  const std::string out = folder.File("out") + "/";
  std::filesystem::create_directories(out);

  // Zero bundles is a successful run, not an error, yet it shares the folder that must be empty at
  // the end.
  const ProgramResult empty = Phantom(With(Small(out), "--num_bundles", "0"));
  EXPECT_EQ(empty.exitCode, 0) << empty.out;

  EXPECT_EQ(Phantom({"--num_bundles", "1"}).exitCode, 1) << "no -o";

  struct Case
  {
    std::string option;
    std::string value;
    std::string message;
  };
  for (const Case &c : std::vector<Case>{{"--num_bundles", "-1", "--num_bundles"},
                                         {"--max_density", "-5", "--max_density"},
                                         {"--size_y", "-10", "--size_y"},
                                         {"--min_radius", "0", "minimum radius"},
                                         {"--max_stepsize", "0", "step size"}})
  {
    SCOPED_TRACE(c.option + " " + c.value);
    auto arguments = With(Small(out), c.option, c.value);
    // Small's minimum of 5 would otherwise exceed the maximum of 0, and the case would also be an
    // inverted range.
    if (c.option == "--max_stepsize")
      arguments = With(arguments, "--min_stepsize", "0");
    const ProgramResult run = Phantom(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out;
  }
  EXPECT_TRUE(FilesIn(out).empty());
}
