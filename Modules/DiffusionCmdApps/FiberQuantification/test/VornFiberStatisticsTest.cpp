#include "../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"

using namespace vorn::testing;

namespace
{
  ProgramResult Statistics(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberStatistics"), arguments);
  }

  /** The block the app writes for one tractogram file. */
  std::string Block(const std::string &path)
  {
    std::ostringstream text;
    text << "File: " << path << "\n";
    ReadTractogram(path)->PrintSelf(text, itk::Indent(2));
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  }
} // namespace

TEST(VornFiberStatistics, OneBlockPerTractogram)
{
  TemporaryDirectory folder;
  EXPECT_EQ(Statistics({}).exitCode, 1);

  const std::string a = folder.File("a.fib");
  const std::string empty = folder.File("empty.fib");
  WriteTractogram(MakeBundle({{{0, 0, 0}, {3, 4, 0}}, {{0, 0, 1}, {0, 0, 2}}}, {0.5f, 2}), a);
  WriteTractogram(vorn::FiberBundle::New(), empty);

  const ProgramResult run = Statistics({"-i", a, empty, "-o", folder.File("stats.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string text = ReadText(folder.File("stats.txt"));
  EXPECT_EQ(text, Block(a) + Block(empty));
  EXPECT_NE(text.find("  Number of fibers: 2\n"), std::string::npos) << text;

  const ProgramResult unwritable = Statistics({"-i", a, "-o", folder.File("no/such/folder/stats.txt")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("no/such/folder/stats.txt"), std::string::npos) << unwritable.err;
}
