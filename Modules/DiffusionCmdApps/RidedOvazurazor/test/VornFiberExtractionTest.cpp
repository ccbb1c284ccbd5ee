// The planar-figure extraction app on figure files written by the planar
// figure library: fiber counts per operation, and refused input.

#include "vornFiberBundleTestHelpers.h"
#include "vornIOUtil.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarFigureTestHelpers.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using namespace vorn::testing;

namespace
{
  // Gives each test its own folder with four fibers and two figures, saved as files for the
  // program to read. The file names are set when the fixture is built, the files are written in
  // SetUp, and m_Out is left for the program to create.
  class FiberExtractionApp : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Circle: unit circle in z = 0; square: |x|, |y| <= 1 in z = 5.
      vorn::IOUtil::Save(MakeBundle({{{0.2, 0.2, 6}, {0.2, 0.2, -1}},  // both
                                     {{0, 0, 1}, {0, 0, -1}},          // circle only
                                     {{0.5, 0.5, 6}, {0.5, 0.5, 4}},   // square only
                                     {{5, 5, 6}, {5, 5, -1}}}),        // neither
                         m_Tracts);
      vorn::IOUtil::Save(UnitCircle(), m_Circle);
      vorn::IOUtil::Save(Square(), m_Square);
    }

    // Must stay the first member: members are initialized in the order they are declared, and the
    // paths below call m_Folder.File.
    TemporaryDirectory m_Folder;
    const std::string m_Tracts = m_Folder.File("tracts.fib");
    const std::string m_Circle = m_Folder.File("circle.pf");
    const std::string m_Square = m_Folder.File("square.pf");
    const std::string m_Out = m_Folder.File("out.fib");
  };
} // namespace

TEST_F(FiberExtractionApp, SavesTheFibersEachOperationSelects)
{
  struct Case
  {
    std::vector<std::string> arguments;
    unsigned int fibers;
  };
  // Numbering the fibers 1 to 4 as in SetUp, the circle takes 1 and 2, and the square 1 and 3. NOT
  // on the circle therefore leaves 3 and 4, AND gives fiber 1, and OR gives 1, 2 and 3.
  const std::vector<Case> cases = {
    {{"-pf1", m_Circle}, 2},
    {{"--planfirgure1", m_Circle, "-op", "NOT"}, 2},
    {{"-pf1", m_Circle, "-pf2", m_Square, "-op", "NOT"}, 2}, // the second figure is ignored
    {{"-pf1", m_Circle, "-pf2", m_Square, "-op", "AND"}, 1},
    {{"-pf1", m_Circle, "--planfirgure2", m_Square, "--operation", "OR"}, 3},
  };
  for (const Case &c : cases)
  {
    // Without this, a run that saved nothing could pass on the file left by the case before it.
    fs::remove(m_Out);
    std::vector<std::string> arguments = {"-i", m_Tracts, "-o", m_Out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult result = RunProgram(BuiltProgram("VornFiberExtraction"), arguments);
    ASSERT_EQ(result.exitCode, 0) << c.arguments.back() << ": " << result.out << result.err;
    auto extracted = vorn::IOUtil::Load<vorn::FiberBundle>(m_Out);
    // Ends the test on a null result, which the next line would dereference.
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->GetNumFibers(), c.fibers) << c.arguments.back();
  }
}

TEST_F(FiberExtractionApp, RefusedInputExitsWithOneAndWritesNothing)
{
  const std::string composite = m_Folder.File("c.pfc");
  // A composite with no figure added: it can be saved as a file of its own kind, but gives the
  // program no figure to cut with.
  auto pfc = vorn::PlanarFigureComposite::New();
  vorn::IOUtil::Save(pfc, composite);
  const std::string empty = m_Folder.File("empty.pf");
  // The unnamed stream is destroyed at the end of the statement, which leaves a closed file of
  // zero bytes.
  std::ofstream(empty) << "";
  // The circle's file damaged: a third control point; a plane whose axes
  // are not at right angles.
  std::ifstream circleFile(m_Circle);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string circle((std::istreambuf_iterator<char>(circleFile)), std::istreambuf_iterator<char>());
  // Writes a copy of the circle's file with the first match of one text replaced, and returns its
  // path. A missing text is reported with EXPECT, as ASSERT cannot be used in a lambda that
  // returns a value, and the check on npos keeps replace from throwing.
  const auto damaged = [&](const std::string &name, const std::string &from, const std::string &to) {
    std::string text = circle;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << circle;
    if (at != std::string::npos)
      text.replace(at, from.size(), to);
    std::ofstream(m_Folder.File(name)) << text;
    return m_Folder.File(name);
  };
  // Cuts out the first control point element, from its opening bracket through its closing "/>";
  // the 2 is the length of that ending. With the element at 100 and "/>" at 140, the length is 140
  // + 2 - 100 = 42.
  const auto firstPoint = circle.substr(circle.find("<ControlPoint"), circle.find("/>", circle.find("<ControlPoint")) + 2 -
                                                                        circle.find("<ControlPoint"));
  // Putting the first point in twice turns the circle's two control points into three.
  const std::string threePoints = damaged("three.pf", firstPoint, firstPoint + firstPoint);
  const auto axis1 = circle.find("axis1=\"");
  // The text axis1=" is 7 characters long, so the search for the closing quote starts just after
  // the opening one, and the + 1 takes the closing quote along. The whole attribute is replaced,
  // whatever its value.
  const std::string sheared =
    damaged("sheared.pf", circle.substr(axis1, circle.find('"', axis1 + 7) + 1 - axis1), "axis1=\"1 1 0\"");

  struct Case
  {
    const char *what;
    std::vector<std::string> arguments;
    const char *message;
  };
  // An empty message is found in any text, so the case without -pf1 checks the exit code and the
  // absent output. The pointer from empty.c_str() stays valid because that string outlives the
  // list.
  const std::vector<Case> cases = {
    {"XOR", {"-i", m_Tracts, "-o", m_Out, "-pf1", m_Circle, "-op", "XOR"}, "Could not process input:"},
    {"lower-case and", {"-i", m_Tracts, "-o", m_Out, "-pf1", m_Circle, "-pf2", m_Square, "-op", "and"}, "and"},
    {"AND without pf2", {"-i", m_Tracts, "-o", m_Out, "-pf1", m_Circle, "-op", "AND"}, "second planar figure"},
    {"composite as figure", {"-i", m_Tracts, "-o", m_Out, "-pf1", composite}, "holds no planar figure"},
    {"figure file that loads nothing", {"-i", m_Tracts, "-o", m_Out, "-pf1", empty}, empty.c_str()},
    {"input not a tractogram", {"-i", m_Circle, "-o", m_Out, "-pf1", m_Circle}, "holds no tractogram"},
    {"missing pf1", {"-i", m_Tracts, "-o", m_Out}, ""},
    {"a circle of three points", {"-i", m_Tracts, "-o", m_Out, "-pf1", threePoints},
     "a circle needs 2 control points, the file has 3"},
    {"a sheared plane", {"-i", m_Tracts, "-o", m_Out, "-pf1", sheared}, "are not at right angles"},
  };
  for (const Case &c : cases)
  {
    const ProgramResult result = RunProgram(BuiltProgram("VornFiberExtraction"), c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.out;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << c.what << ": " << result.out;
    // m_Out is not removed between cases, since none of them may create it.
    EXPECT_FALSE(fs::exists(m_Out)) << c.what;
  }
}

// Runs the program once for each figure text from FigureCases. A case with a refusal text must
// fail with that message; the others must select exactly the listed fibers.
TEST(FiberExtractionAppFigures, FiguresAtTheEdgeOfTheNumbersSelectByTheirGeometryOrAreRefused)
{
  TemporaryDirectory folder;
  const std::vector<Fiber> fibers = FigureCaseFibers();
  const std::string tracts = folder.File("tracts.fib"), figure = folder.File("figure.pf"), out = folder.File("out.fib");
  vorn::IOUtil::Save(MakeBundle(fibers), tracts);
  for (const FigureCase &c : FigureCases())
  {
    SCOPED_TRACE(c.what);
    fs::remove(out);
    // Opening the stream empties the file, so each case replaces the figure of the one before. It
    // is closed again before the program starts.
    std::ofstream(figure) << c.text;
    const ProgramResult result =
      RunProgram(BuiltProgram("VornFiberExtraction"), {"-i", tracts, "-o", out, "-pf1", figure});
    if (c.refusal)
    {
      EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
      // The refusal is the one line that is no log record.
      std::vector<std::string> lines;
      // Both output streams are read line by line, leaving out empty lines and those that start
      // with '[', which are log records.
      std::istringstream text(result.out + result.err);
      for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] != '[')
          lines.push_back(line);
      // Has to stop on failure, because lines[0] is read next.
      ASSERT_EQ(lines.size(), 1u) << result.out << result.err;
      EXPECT_NE(lines[0].find(figure), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The selected fibers, told apart by their first points (stored as float).
    std::vector<unsigned int> selected;
    // Names each saved fiber by its index in the input. Two first points match when their
    // coordinate differences add up to less than 1e-4, which leaves room for float rounding but
    // needs input fibers that start at distinct points. Indices are collected in file order, so
    // the comparison below checks the order too.
    for (const Fiber &fiber : FibersOf(vorn::IOUtil::Load<vorn::FiberBundle>(out)))
      for (unsigned int f = 0; f < fibers.size(); ++f)
        if (!fiber.empty() && std::fabs(fiber[0][0] - fibers[f][0][0]) + std::fabs(fiber[0][1] - fibers[f][0][1]) +
                                  std::fabs(fiber[0][2] - fibers[f][0][2]) < 1e-4)
          selected.push_back(f);
    EXPECT_EQ(selected, c.fibers);
  }
}
