#include "../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"
#include "../../../FiberBundle/test/vornTckTestFile.h"

#include <itkImageFileWriter.h>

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

TEST(VornFiberStatistics, TckFilesGiveTheBlockOfTheirBundleReadStreamlineByStreamline)
{
  TemporaryDirectory folder;
  using T = vorn::testing::TckFile;
  // Tracks of several lengths, an empty one, a one-point one, and points
  // after the last separator, which no track holds.
  T tck;
  tck.triples = {{1, 2, 3}, {4, 5, 6}, {7, 8.5, 9}, {T::NaN, T::NaN, T::NaN}, {T::NaN, T::NaN, T::NaN},
                 {-3, 0.5, 2}, {T::NaN, T::NaN, T::NaN}, {10, -4, 1}, {11, -3.5, 1.25}, {T::NaN, T::NaN, T::NaN},
                 {5, 5, 5}};
  const std::string tracks = folder.File("tracks.tck");
  tck.Write(tracks);
  T empty;
  empty.triples = {{T::Inf, T::Inf, T::Inf}};
  const std::string none = folder.File("none.tck");
  empty.Write(none);

  const ProgramResult run = Statistics({"-i", tracks, none, "-o", folder.File("stats.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The block of the bundle the tck reader makes of the file.
  auto blockOfBundle = [](const std::string &path) {
    std::ostringstream text;
    text << "File: " << path << "\n";
    vorn::IOUtil::Load<vorn::FiberBundle>(path)->PrintSelf(text, itk::Indent(2));
    text << std::string(73, '-') << "\n\n\n";
    return text.str();
  };
  EXPECT_EQ(ReadText(folder.File("stats.txt")), blockOfBundle(tracks) + blockOfBundle(none));
  EXPECT_NE(ReadText(folder.File("stats.txt")).find("  Number of fibers: 3\n"), std::string::npos);
}

TEST(VornFiberStatistics, InputsThatAreNoTractogramsAreRefusedBeforeAnyIsRead)
{
  TemporaryDirectory folder;
  const std::string a = folder.File("a.fib");
  WriteTractogram(MakeBundle({{{0, 0, 0}, {3, 4, 0}}}), a);
  const std::string image = folder.File("fa.nii.gz");
  {
    auto fa = itk::Image<float, 3>::New();
    fa->SetRegions(itk::Size<3>{{4, 4, 4}});
    fa->Allocate(true);
    auto writer = itk::ImageFileWriter<itk::Image<float, 3>>::New();
    writer->SetInput(fa);
    writer->SetFileName(image);
    writer->Update();
  }
  const std::string text = folder.File("notes.txt");
  std::ofstream(text) << "no tractogram";

  const std::string out = folder.File("stats.txt");
  const struct
  {
    std::vector<std::string> inputs;
    std::string named;
  } cases[] = {{{image}, image}, {{a, image}, image}, {{text, a}, text}, {{a, folder.File("missing.trk")}, "missing.trk"}};
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.named);
    std::vector<std::string> arguments{"-i"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    arguments.insert(arguments.end(), {"-o", out});
    const ProgramResult run = Statistics(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find(c.named), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const ProgramResult refused = Statistics({"-i", image, "-o", out});
  EXPECT_NE((refused.out + refused.err).find("is not a tractogram: expected a .fib, .vtk, .trk, .tck or DICOM tractogram file"),
            std::string::npos)
    << refused.out << refused.err;
}
