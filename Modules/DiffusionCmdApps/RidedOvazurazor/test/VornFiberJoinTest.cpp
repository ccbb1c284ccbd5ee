/*
 * Runs the VornFiberJoin program on several tractograms and checks that the result holds their
 * fibers and weights in input order. One test uses tagged bundles, whose positions and weights
 * tell which input a fiber came from, and also covers missing arguments and a missing file. The
 * other compares each output format with a reference that vorn::IOUtil saves in that format.
 */
#include "vornFiberAppsTestHelpers.h"

using namespace vorn::testing;

namespace
{
  ProgramResult Join(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberJoin"), arguments);
  }

  /** `count` two-point fibers at z = tag, weights tag + k / 100. */
  vorn::FiberBundle::Pointer Tagged(int count, double tag)
  {
    std::vector<Fiber> fibers;
    std::vector<float> weights;
    for (int k = 0; k < count; ++k)
    {
      // Tagged(10, 3) puts fiber 4 between (4, 0, 3) and (4, 1, 3) with weight 3.04, so z names
      // the input and x the place within it.
      fibers.push_back({{double(k), 0, tag}, {double(k), 1, tag}});
      weights.push_back(float(tag + k / 100.0));
    }
    return MakeBundle(fibers, weights);
  }
} // namespace

TEST(VornFiberJoin, JoinsInInputOrderWithWeights)
{
  TemporaryDirectory folder;
  EXPECT_EQ(Join({}).exitCode, 1);

  std::vector<std::string> inputs;
  std::vector<float> weights;
  // The tags run 3, 1, 2, so a join that sorted its inputs by name or weight would fail the
  // comparison.
  for (const auto &[count, tag] : std::vector<std::pair<int, double>>{{10, 3}, {20, 1}, {30, 2}})
  {
    auto bundle = Tagged(count, tag);
    inputs.push_back(folder.File("in" + std::to_string(int(tag)) + ".fib"));
    WriteTractogram(bundle, inputs.back());
    const auto w = WeightsOf(bundle);
    weights.insert(weights.end(), w.begin(), w.end());
  }
  std::vector<std::string> arguments{"-i"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  // The output option comes after the whole list of inputs, which follows a single -i.
  arguments.insert(arguments.end(), {"-o", folder.File("out.fib")});
  const ProgramResult run = Join(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  auto joined = ReadTractogram(folder.File("out.fib"));
  ASSERT_EQ(joined->GetNumFibers(), 60u);
  EXPECT_EQ(WeightsOf(joined), weights);
  // The first input fills indices 0 to 9, so index 10 is the first fiber of the second input,
  // which lies at z = 1.
  EXPECT_EQ(FibersOf(joined)[10][0][2], 1) << "the second input's fibers follow the first's";

  // The first input is valid and the second missing: even then no output file may remain.
  const ProgramResult missing = Join({"-i", inputs[0], folder.File("nothing.fib"), "-o", folder.File("out2.fib")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE((missing.out + missing.err).find(folder.File("nothing.fib")), std::string::npos) << missing.out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out2.fib")));
}

TEST(VornFiberJoin, FilesWrittenAsTheFibersComeHoldTheJoinedBundle)
{
  // A .fib and a .trk input with curved fibers, one of them an image in between
  // (skipped), joined into each streamed format and compared with the joined
  // bundle the toolkit's writers write.
  TemporaryDirectory folder;
  const std::vector<Fiber> curved = {{{0, 0, 0}, {1, 0.5, 0}, {2, 0.75, 0.25}, {3, 1, 1}}, {{-4, 2, 1}, {-3, 2.5, 1.5}}};
  auto a = MakeBundle(curved, {0.25f, 4});
  auto b = Tagged(5, 7);
  const std::string fib = folder.File("a.fib"), trk = folder.File("b.trk"), image = folder.File("m.nii.gz");
  WriteTractogram(a, fib);
  vorn::IOUtil::Save(b, trk);
  SaveImage(GridImage<float>([](int, int, int) { return 1.0f; }).GetPointer(), image);
  // Built from the saved files, not from a and b, so that any change made by saving the inputs is
  // the same on both sides.
  auto expected = vorn::FiberBundle::New()->AddBundles(
    {vorn::IOUtil::Load<vorn::FiberBundle>(fib), vorn::IOUtil::Load<vorn::FiberBundle>(trk)});
  for (const char *name : {"joined.fib", "joined.trk", "joined.vtk"})
  {
    SCOPED_TRACE(name);
    const std::string out = folder.File(name);
    const ProgramResult run = Join({"-i", fib, image, trk, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string reference = folder.File(std::string("reference-") + name);
    // The reference is saved in the format under test and read back, so what the format itself
    // loses does not count as a difference.
    vorn::IOUtil::Save(expected, reference);
    auto joined = vorn::IOUtil::Load<vorn::FiberBundle>(out);
    auto written = vorn::IOUtil::Load<vorn::FiberBundle>(reference);
    ASSERT_TRUE(joined && written);
    const auto got = FibersOf(joined), want = FibersOf(written);
    // Two curved fibers and five tagged ones; the image adds none.
    ASSERT_EQ(got.size(), 7u);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t f = 0; f < got.size(); ++f)
    {
      ASSERT_EQ(got[f].size(), want[f].size()) << f;
      for (std::size_t j = 0; j < got[f].size(); ++j)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(got[f][j][c], want[f][j][c], 1e-4) << f;
    }
    EXPECT_EQ(WeightsOf(joined), WeightsOf(written));
    if (std::string(name) == "joined.trk")
    {
      // A TrackVis file starts with a header of 1000 bytes, which is compared byte for byte. The
      // fibers were compared above with a tolerance.
      std::ifstream x(out, std::ios::binary), y(reference, std::ios::binary);
      std::string hx(1000, '\0'), hy(1000, '\0');
      x.read(hx.data(), 1000);
      y.read(hy.data(), 1000);
      EXPECT_EQ(hx, hy) << "the joined bundle's header";
    }
  }
}
