/*
 * Runs the VornFiberColoring program on a three-point fiber and a small image, then compares the
 * colors stored in the saved tractogram with colors taken straight from vorn::LookupTable. The
 * fixture writes both inputs to a temporary folder before each of its tests, and Color starts the
 * program on them. ColorsOf and Expected bring the two sides into the same four-integer form, so
 * they can be compared exactly.
 */
#include "vornFiberAppsTestHelpers.h"

#include "vornLookupTable.h"

#include <vtkUnsignedCharArray.h>

using namespace vorn::testing;

namespace
{
  ProgramResult Color(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFiberColoring"), arguments);
  }

  std::array<int, 4> Expected(vorn::LookupTable::LookupTableType type, double value, double low, double high)
  {
    auto table = vorn::LookupTable::New();
    table->SetType(type);
    // A low above high means "leave the range alone": callers pass 1 and 0 to get the range that
    // the table has after SetType.
    if (low <= high)
      table->SetRange(low, high);
    double rgb[3];
    table->GetColor(value, rgb);
    // The conversion cuts off the fraction instead of rounding, so a component of 0.5 gives
    // int(127.5) = 127. Alpha is fixed at 255.
    return {int(255.0 * rgb[0]), int(255.0 * rgb[1]), int(255.0 * rgb[2]), 255};
  }

  std::vector<std::array<int, 4>> ColorsOf(vorn::FiberBundle *bundle)
  {
    std::vector<std::array<int, 4>> colors;
    vtkUnsignedCharArray *array = bundle->GetFiberColors();
    for (vtkIdType k = 0; k < array->GetNumberOfTuples(); ++k)
      colors.push_back({array->GetTypedComponent(k, 0), array->GetTypedComponent(k, 1),
                        array->GetTypedComponent(k, 2), array->GetTypedComponent(k, 3)});
    return colors;
  }

  class VornFiberColoring : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Points at x = 2, 4.4 and 6 of an image whose value is 10 x.
      WriteTractogram(MakeBundle({{{2, 5, 5}, {4.4, 5, 5}, {6, 5, 5}}}), In());
      SaveImage(GridImage<float>([](int x, int, int) { return 10.f * x; }).GetPointer(), m_Folder.File("map.nrrd"));
    }

    std::string In() const { return m_Folder.File("in.fib"); }
    std::string Out() const { return m_Folder.File("out.fib"); }

    TemporaryDirectory m_Folder;
  };
} // namespace

TEST(VornFiberColoringApp, NoArgumentsExitOne)
{
  EXPECT_EQ(Color({}).exitCode, 1);
}

// JET spans the sampled range (20 to 60); MULTILABEL takes the nearest voxel
// (4.4 lies in voxel 4, value 40) and keeps its own range, also with --interpolate.
TEST_F(VornFiberColoring, ColorsByTheSampledValues)
{
  struct Case
  {
    std::vector<std::string> options;
    vorn::LookupTable::LookupTableType type;
    std::vector<double> values;
    bool fitted;
  };
  // At x = 4.4 interpolation gives 44 and the nearest voxel 40, so the middle value shows which
  // sampling ran. The lower-case "jet" is expected to give MULTILABEL colors.
  const std::vector<Case> cases{
    {{"--interpolate"}, vorn::LookupTable::JET, {20, 44, 60}, true},
    {{}, vorn::LookupTable::JET, {20, 40, 60}, true},
    {{"--lookup", "MULTILABEL", "--interpolate"}, vorn::LookupTable::MULTILABEL, {20, 40, 60}, false},
    {{"--lookup", "jet"}, vorn::LookupTable::MULTILABEL, {20, 40, 60}, false},
    {{"--lookup", "VIRIDIS", "--normalize"}, vorn::LookupTable::VIRIDIS, {20, 40, 60}, false},
  };
  for (const Case &c : cases)
  {
    // front() and back() need a non-empty vector, hence the fixed name for the case without
    // options.
    SCOPED_TRACE(c.options.empty() ? "JET" : c.options.front() + " " + c.options.back());
    std::vector<std::string> arguments{"-i", In(), "-o", Out(), "--scalar_map", m_Folder.File("map.nrrd")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult run = Color(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto colors = ColorsOf(ReadTractogram(Out()));
    // Stops here on a wrong count, because the loop below indexes three colors.
    ASSERT_EQ(colors.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(colors[k], Expected(c.type, c.values[k], c.fitted ? 20 : 1, c.fitted ? 60 : 0)) << k;
  }
}

TEST_F(VornFiberColoring, ScalarMapThatIsNoImage)
{
  // The tractogram itself serves as the scalar map: it exists and can be read, but holds no image.
  // The message has to name that file.
  const ProgramResult run = Color({"-i", In(), "-o", Out(), "--scalar_map", In()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE((run.out + run.err).find(In()), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(Out()));
}
