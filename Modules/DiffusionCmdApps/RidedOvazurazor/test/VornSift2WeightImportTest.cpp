/*
 * Hands weight text files to the built VornSift2WeightImport program and reads the fiber weights
 * back from the tractogram it writes. The fixture supplies a three-fiber input in a temporary
 * folder, and its Run method writes the text before it starts the program. Failing runs must name
 * the weights file and leave no output.
 */
#include "vornFiberAppsTestHelpers.h"

using namespace vorn::testing;

namespace
{
  ProgramResult Import(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornSift2WeightImport"), arguments);
  }

  class VornSift2WeightImport : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // All three fibers start with weight 9, a value none of the weight files contains, so a 9 in
      // the result marks a weight the import left alone.
      WriteTractogram(MakeBundle({{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 2, 0}, {1, 2, 0}}}, {9, 9, 9}),
                      In());
    }

    ProgramResult Run(const std::string &weights)
    {
      // The unnamed stream closes at the end of the statement, so the text is on disk before the
      // program starts.
      std::ofstream(m_Folder.File("weights.txt")) << weights;
      return Import({"-i", In(), "--weights", m_Folder.File("weights.txt"), "-o", Out()});
    }

    std::string In() const { return m_Folder.File("in.fib"); }
    std::string Out() const { return m_Folder.File("out.fib"); }

    TemporaryDirectory m_Folder;
  };
} // namespace

// GoogleTest does not let TEST and TEST_F share a suite name, hence the App suffix.
TEST(VornSift2WeightImportApp, NoArgumentsExitOne)
{
  EXPECT_EQ(Import({}).exitCode, 1);
}

TEST_F(VornSift2WeightImport, ReadsWeightsSkippingCommentLines)
{
  const ProgramResult run = Run("# SIFT2 weights\n0.5 1.5\n2.5\n");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(WeightsOf(ReadTractogram(Out())), (std::vector<float>{0.5f, 1.5f, 2.5f}));

  ASSERT_EQ(Run("1e-3\n").exitCode, 0);
  EXPECT_EQ(WeightsOf(ReadTractogram(Out())), (std::vector<float>{1e-3f, 9, 9})) << "fewer values: the rest stay";
}

TEST_F(VornSift2WeightImport, RefusesFilesThatDoNotFit)
{
  // First four values for three fibers, then a word among the numbers.
  for (const std::string weights : {"1 2 3 4", "0.5 abc 1"})
  {
    const ProgramResult run = Run(weights);
    EXPECT_EQ(run.exitCode, 1) << weights;
    EXPECT_NE((run.out + run.err).find(m_Folder.File("weights.txt")), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Out())) << weights;
  }
  const ProgramResult missing = Import({"-i", In(), "--weights", m_Folder.File("none.txt"), "-o", Out()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE((missing.out + missing.err).find(m_Folder.File("none.txt")), std::string::npos) << missing.out;
  EXPECT_FALSE(std::filesystem::exists(Out()));
}
