/*
 * Runs the VornFiberModification program on small bundles whose results can be worked out by hand,
 * and compares the saved points, weights and fiber counts. The fixture writes the three fibers of
 * Input before each of its tests; the mask test replaces them with a fiber of its own. The tests
 * cover the transformations, the order of the steps, refused input and cutting with a mask.
 */
#include "vornFiberAppsTestHelpers.h"

using namespace vorn::testing;

namespace
{
  ProgramResult Modify(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberModification"), arguments);
  }

  /** Fibers along x, y and z through (10, 20, 30), the centre of their bounding box; weights 1, 2, 3. */
  vorn::FiberBundle::Pointer Input()
  {
    // The box spans x 8 to 12, y 17 to 23 and z 29 to 31, which gives the centre (10, 20, 30). The
    // fibers are 4, 6 and 2 long, and the length filter test relies on this.
    return MakeBundle({{{8, 20, 30}, {10, 20, 30}, {12, 20, 30}},
                       {{10, 17, 30}, {10, 19, 30}, {10, 21, 30}, {10, 23, 30}},
                       {{10, 20, 29}, {10, 20, 31}}},
                      {1, 2, 3});
  }

  class VornFiberModification : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      WriteTractogram(Input(), In());
    }

    std::string In() const { return m_Folder.File("in.fib"); }
    std::string Out() const { return m_Folder.File("out.fib"); }

    TemporaryDirectory m_Folder;
  };
} // namespace

TEST(VornFiberModificationApp, NoArgumentsExitOne)
{
  TemporaryDirectory folder;
  const ProgramResult run = Modify({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// Each transformation, checked point by point in closed form about the centre
// c = (10, 20, 30); the weights stay with their fibers.
TEST_F(VornFiberModification, Transformations)
{
  struct Case
  {
    std::vector<std::string> options;
    std::function<Point(const Point &)> expected; // of the offset d = p - c, as an offset
    std::string printed;
  };
  // Rotating by -90 about x turns (x, y, z) into (x, z, -y); a further 90 about z gives (-z, x,
  // -y). Mirroring turns x = 10 + d into -10 - d, which is -d - 20 as an offset from the centre.
  // The digits of --mirror stand for x, y and z, and a 2 leaves its axis as it is.
  const std::vector<Case> cases{
    {{"--rotate_x", "-90"}, [](const Point &d) { return Point{d[0], d[2], -d[1]}; }, "Rotate -90 0 0"},
    {{"--rotate_x", "-90", "--rotate_z", "90"}, [](const Point &d) { return Point{-d[2], d[0], -d[1]}; },
     "Rotate -90 0 90"},
    {{"--translate_x", "-5"}, [](const Point &d) { return Point{d[0] - 5, d[1], d[2]}; }, ""},
    {{"--scale_x", "2"}, [](const Point &d) { return Point{2 * d[0], d[1], d[2]}; }, ""},
    // Mirroring is about the origin: c moves as well.
    {{"--mirror", "101"}, [](const Point &d) { return Point{-d[0] - 20, d[1], -d[2] - 60}; }, ""},
    {{"--mirror", "010"}, [](const Point &d) { return Point{d[0], -d[1] - 40, d[2]}; }, ""},
    {{"--mirror", "211"}, [](const Point &d) { return Point{d[0], -d[1] - 40, -d[2] - 60}; }, ""},
  };
  const Point c{10, 20, 30};
  const auto input = FibersOf(Input());
  for (const Case &k : cases)
  {
    // Reads the second entry, so each case needs at least two options.
    SCOPED_TRACE(k.options.front() + " " + k.options[1]);
    std::vector<std::string> arguments{"-i", In(), "-o", Out()};
    arguments.insert(arguments.end(), k.options.begin(), k.options.end());
    const ProgramResult run = Modify(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // Works both ways: the line must appear when a case names it, and must be absent when the case
    // has no rotation.
    EXPECT_EQ(run.out.find("Rotate ") != std::string::npos, !k.printed.empty()) << run.out;
    if (!k.printed.empty())
    {
      EXPECT_NE(run.out.find(k.printed), std::string::npos) << run.out;
    }
    auto output = ReadTractogram(Out());
    const auto fibers = FibersOf(output);
    ASSERT_EQ(fibers.size(), input.size());
    for (std::size_t i = 0; i < fibers.size(); ++i)
    {
      ASSERT_EQ(fibers[i].size(), input[i].size());
      for (std::size_t j = 0; j < fibers[i].size(); ++j)
      {
        // Takes the input point relative to the centre and applies the closed form; the centre is
        // added back in the comparison.
        const Point d = k.expected({input[i][j][0] - c[0], input[i][j][1] - c[1], input[i][j][2] - c[2]});
        for (int a = 0; a < 3; ++a)
          EXPECT_NEAR(fibers[i][j][a], c[a] + d[a], 1e-4) << i << " " << j;
      }
    }
    EXPECT_EQ(WeightsOf(output), (std::vector<float>{1, 2, 3}));
  }
}

// The length filter runs before the resampling whatever the option order.
TEST_F(VornFiberModification, FixedOrderOfSteps)
{
  // The resampling option is given first and the length filter last, the reverse of the order
  // expected in the log.
  const ProgramResult run = Modify({"--spline_resampling", "0.5", "-i", In(), "--min_length", "3", "-o", Out()});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string log = run.out + run.err;
  const auto removing = log.find("Removing short fibers");
  const auto smoothing = log.find("Smoothing fibers");
  // Both searches must succeed before the positions are compared: npos is the largest value, so a
  // missing smoothing line would pass the less-than check.
  ASSERT_NE(removing, std::string::npos) << log;
  ASSERT_NE(smoothing, std::string::npos) << log;
  EXPECT_LT(removing, smoothing);
  // Of the lengths 4, 6 and 2, the minimum of 3 removes the last.
  EXPECT_EQ(ReadTractogram(Out())->GetNumFibers(), 2u) << "the 2 mm fiber goes";
}

TEST_F(VornFiberModification, FailuresSaveNothing)
{
  // Filled with ones but stored as 16-bit values; the masks that the program accepts in the last
  // test are 8-bit.
  SaveImage(GridImage<unsigned short>([](int, int, int) { return 1; }).GetPointer(), m_Folder.File("mask16.nrrd"));
  SaveImage(GridImage<float>([](int, int, int) { return 1.f; }).GetPointer(), m_Folder.File("image.nrrd"));
  struct Case
  {
    std::vector<std::string> options;
    std::string printed;
  };
  // The case without --mask has an empty text, which is found in any output, so it checks the exit
  // code and the absent file. The two mask cases must name the file in question.
  const std::vector<Case> cases{
    {{"--num_resampling", "1"}, "Minimum two points required for resampling!"},
    {{"--remove_inside"}, ""},
    {{"--remove_outside", "--mask", m_Folder.File("mask16.nrrd")}, m_Folder.File("mask16.nrrd")},
    {{"--remove_inside", "--mask", m_Folder.File("missing.nrrd")}, m_Folder.File("missing.nrrd")},
  };
  for (const Case &k : cases)
  {
    SCOPED_TRACE(k.options.front());
    std::vector<std::string> arguments{"-i", In(), "-o", Out()};
    arguments.insert(arguments.end(), k.options.begin(), k.options.end());
    const ProgramResult run = Modify(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE((run.out + run.err).find(k.printed), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
  // The image is a valid file but holds no tractogram, and the message must name it.
  const ProgramResult notATractogram = Modify({"-i", m_Folder.File("image.nrrd"), "-o", Out()});
  EXPECT_EQ(notATractogram.exitCode, 1);
  EXPECT_NE((notATractogram.out + notATractogram.err).find(m_Folder.File("image.nrrd")), std::string::npos) << notATractogram.out;
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

// The mask keeps the fiber parts inside it (outside with --remove_inside);
// a mask that keeps nothing gives an empty tractogram.
TEST_F(VornFiberModification, MaskCut)
{
  // Bundle in mask space: along x at y = z = 5, out of the mask between x = 4 and 5.
  WriteTractogram(MakeBundle({{{0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3, 5, 5}, {4, 5, 5}, {5, 5, 5}, {6, 5, 5}}}, {7}),
                  In());
  // The mask is 0 at x = 4 and 5 and 1 elsewhere, so the fiber leaves it after x = 3 and enters it
  // again at x = 6.
  SaveImage(GridImage<unsigned char>([](int x, int, int) { return x == 4 || x == 5 ? 0 : 1; }).GetPointer(),
            m_Folder.File("mask.nrrd"));
  SaveImage(GridImage<unsigned char>([](int, int, int) { return 0; }).GetPointer(), m_Folder.File("zeros.nrrd"));

  // With both options given, --remove_outside wins and the part inside the mask is kept.
  ASSERT_EQ(Modify({"-i", In(), "-o", Out(), "--remove_outside", "--remove_inside", "--mask", m_Folder.File("mask.nrrd")})
              .exitCode,
            0);
  auto inside = ReadTractogram(Out());
  // The point at x = 6 is inside the mask too, but it stands alone after the cut and does not come
  // back as a fiber.
  EXPECT_EQ(FibersOf(inside), (std::vector<Fiber>{{{0, 5, 5}, {1, 5, 5}, {2, 5, 5}, {3, 5, 5}}}));
  EXPECT_EQ(WeightsOf(inside), (std::vector<float>{7}));

  ASSERT_EQ(Modify({"-i", In(), "-o", Out(), "--remove_inside", "--mask", m_Folder.File("mask.nrrd")}).exitCode, 0);
  // The same cut with the other side kept: the two points at x = 4 and 5 form one fiber. This run
  // replaces the output of the run before.
  EXPECT_EQ(FibersOf(ReadTractogram(Out())), (std::vector<Fiber>{{{4, 5, 5}, {5, 5, 5}}}));

  const ProgramResult empty = Modify({"-i", In(), "-o", Out(), "--remove_outside", "--mask", m_Folder.File("zeros.nrrd")});
  // Keeping nothing counts as success, unlike the refused input above: the exit code is 0 and a
  // readable file is written.
  ASSERT_EQ(empty.exitCode, 0) << empty.out;
  EXPECT_EQ(ReadTractogram(Out())->GetNumFibers(), 0u);
}
