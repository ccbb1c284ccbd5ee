/*
 * Runs the VornFiberScreenshot program on small tractograms written to a temporary folder and
 * judges the PNG files it leaves. A picture is reduced to its size, its corner colour and the
 * bounding box of the pixels that differ from that corner, so the checks do not hang on exact
 * rendering. The first run in a test goes through VORN_SCREENSHOT, which settles whether rendering
 * works here; later runs in the same test call Screenshot directly and rely on that answer.
 */
#include "../../../RidedOvazurazor/test/vornFiberAppsTestHelpers.h"
#include "vornIOUtil.h"
#include "vornTestRequireRendering.h"

#include <vtkImageData.h>
#include <vtkPNGReader.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using namespace vorn::testing;

namespace
{
  ProgramResult Screenshot(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberScreenshot"), arguments);
  }

  /** Runs the app; skips (or fails where rendering is required) when it cannot render here. */
#define VORN_SCREENSHOT(result, ...)                                                                                   \
  const ProgramResult result = Screenshot(__VA_ARGS__);                                                                \
  VORN_REQUIRE_RENDERING_OR_SKIP(result.out.find("OpenGL not supported") == std::string::npos, result.out)

  // A box of 0 by 0 means that the whole picture has one colour.
  struct Picture
  {
    int width = 0, height = 0;
    std::array<int, 3> corner{};
    int boxWidth = 0, boxHeight = 0; // of the pixels unlike the corner
  };

  // The corner pixel stands for the background, which holds only while the drawing stays clear of
  // it. Pixels are read as unsigned char with at least three components; a fourth is ignored.
  Picture Read(const std::string &path)
  {
    auto reader = vtkSmartPointer<vtkPNGReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkImageData *image = reader->GetOutput();
    Picture picture;
    int dims[3];
    image->GetDimensions(dims);
    picture.width = dims[0];
    picture.height = dims[1];
    const auto at = [&](int x, int y, int c) { return int(static_cast<unsigned char *>(image->GetScalarPointer(x, y, 0))[c]); };
    for (int c = 0; c < 3; ++c)
      picture.corner[c] = at(0, 0, c);
    // The limits start inverted so that the first differing pixel sets all four. In a 1280 by 960
    // picture of one colour minX stays 1280 and maxX stays -1, and the box becomes 0 rather than a
    // negative size.
    int minX = dims[0], maxX = -1, minY = dims[1], maxY = -1;
    for (int y = 0; y < dims[1]; ++y)
      for (int x = 0; x < dims[0]; ++x)
        for (int c = 0; c < 3; ++c)
          if (at(x, y, c) != picture.corner[c])
          {
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            break;
          }
    picture.boxWidth = maxX >= minX ? maxX - minX + 1 : 0;
    picture.boxHeight = maxY >= minY ? maxY - minY + 1 : 0;
    return picture;
  }

  /** What the app printed after the last log record: its failure, on one line. */
  std::string LastLine(const std::string &out)
  {
    // Trailing newlines are passed over before the search, or the result would be empty:
    // "log\nfail\n" gives end 7 and start 3, hence "fail\n".
    const std::size_t end = out.find_last_not_of('\n');
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1);
  }

  /** Three fibers along x, a little apart in y. */
  std::string AlongX(const TemporaryDirectory &folder, const std::string &name)
  {
    const std::string path = folder.File(name);
    WriteTractogram(MakeBundle({{{0, 0, 0}, {40, 0, 0}}, {{0, 2, 0}, {40, 2, 0}}, {{0, 4, 1}, {40, 4, 1}}}), path);
    return path;
  }
} // namespace

TEST(VornFiberScreenshot, DrawsEveryTractogramOnTheChosenBackground)
{
  TemporaryDirectory folder;
  const std::string a = AlongX(folder, "a.fib");
  const std::string b = folder.File("b.trk");
  vorn::IOUtil::Save(MakeBundle({{{0, 10, 0}, {40, 12, 0}}}), b);
  const std::string png = folder.File("s.png");
  VORN_SCREENSHOT(run, {"-i", a, b, "-o", png, "--background", "WHITE"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const Picture picture = Read(png);
  EXPECT_EQ(picture.width, 1280);
  EXPECT_EQ(picture.height, 960);
  EXPECT_EQ(picture.corner, (std::array<int, 3>{255, 255, 255}));
  EXPECT_GT(picture.boxWidth, 0);

  struct Case
  {
    std::vector<std::string> extra;
    std::array<int, 3> corner;
  };
  // The option is case-sensitive: "BLACK" gives black, as does leaving it out, while "black" gives
  // white.
  for (const Case &c : {Case{{}, {0, 0, 0}}, Case{{"--background", "BLACK"}, {0, 0, 0}},
                        Case{{"--background", "black"}, {255, 255, 255}}, Case{{"--resample", "2"}, {0, 0, 0}}})
  {
    std::vector<std::string> arguments = {"-i", a, "-o", png};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramResult again = Screenshot(arguments);
    // The runs share one PNG, so success is asserted first; after a failed run Read would find the
    // previous picture.
    ASSERT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(Read(png).corner, c.corner) << (c.extra.empty() ? "default" : c.extra.back());
  }
}

TEST(VornFiberScreenshot, RotationTurnsTheBundleBeforeItIsDrawn)
{
  TemporaryDirectory folder;
  const std::string a = AlongX(folder, "a.fib");
  VORN_SCREENSHOT(flat, {"-i", a, "-o", folder.File("flat.png")});
  ASSERT_EQ(flat.exitCode, 0) << flat.out;
  const Picture wide = Read(folder.File("flat.png"));
  // The bundle spans 40 along x and 4 along y, so a factor of 2 leaves ample room for line width
  // and margins.
  EXPECT_GT(wide.boxWidth, 2 * wide.boxHeight);
  const ProgramResult turned = Screenshot({"-i", a, "-o", folder.File("turned.png"), "--rotate_z", "90"});
  ASSERT_EQ(turned.exitCode, 0) << turned.out;
  const Picture tall = Read(folder.File("turned.png"));
  EXPECT_GT(tall.boxHeight, 2 * tall.boxWidth);
}

TEST(VornFiberScreenshot, BadInputOrOutputFailsWithOneLineAndNoFile)
{
  TemporaryDirectory folder;
  const std::string a = AlongX(folder, "a.fib");
  const std::string unwritable = folder.File("no/such/folder/s.png");
  VORN_SCREENSHOT(badOutput, {"-i", a, "-o", unwritable});
  EXPECT_EQ(badOutput.exitCode, 1);
  EXPECT_TRUE(LastLine(badOutput.err).find(unwritable) != std::string::npos) << badOutput.err;

  // Nothing is written under this name, so the input is missing.
  const std::string typo = folder.File("a.fbi");
  const std::string png = folder.File("s.png");
  const ProgramResult badInput = Screenshot({"-i", typo, "-o", png});
  EXPECT_EQ(badInput.exitCode, 1);
  EXPECT_TRUE(LastLine(badInput.err).find(typo) != std::string::npos) << badInput.err;
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_EQ(Screenshot({"-o", png}).exitCode, 1) << "no input";
}
