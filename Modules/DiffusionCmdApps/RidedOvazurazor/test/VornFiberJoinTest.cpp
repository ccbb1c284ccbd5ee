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
  arguments.insert(arguments.end(), {"-o", folder.File("out.fib")});
  const ProgramResult run = Join(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  auto joined = ReadTractogram(folder.File("out.fib"));
  ASSERT_EQ(joined->GetNumFibers(), 60u);
  EXPECT_EQ(WeightsOf(joined), weights);
  EXPECT_EQ(FibersOf(joined)[10][0][2], 1) << "the second input's fibers follow the first's";

  const ProgramResult missing = Join({"-i", inputs[0], folder.File("nothing.fib"), "-o", folder.File("out2.fib")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE((missing.out + missing.err).find(folder.File("nothing.fib")), std::string::npos) << missing.out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("out2.fib")));
}
