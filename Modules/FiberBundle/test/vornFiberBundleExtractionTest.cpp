// Fiber extraction by planar figures and composites of them, and the planar
// figure file the extraction app reads.

#include "vornDataNode.h"
#include "vornFiberBundleTestHelpers.h"
#include "vornIOUtil.h"
#include "vornImage.h"
#include "vornPlanarFigureComposite.h"
#include "vornPlanarFigureTestHelpers.h"
#include "vornStandaloneDataStorage.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace vorn::testing;
using vorn::DataNode;
using vorn::FiberBundle;
using vorn::PlanarFigureComposite;

namespace
{
  // Circle: unit circle in z = 0; polygon: square |x|, |y| <= 1 in z = 5.
  const std::vector<Fiber> Fibers = {
    {{1, 0, 1}, {1, 0, -1}},             // 0: crosses exactly on the rim
    {{0, 0, 1}, {0, 0, 0}},              // 1: ends in the circle's plane
    {{1.5, 0, 1}, {1.5, 0, -1}},         // 2: passes outside the circle
    {{0, 0, 0}, {0.5, 0, 0}},            // 3: lies in the circle's plane
    {{0, 0, 0}},                         // 4: one point
    {{1.0005, 0, 6}, {1.0005, 0, 4}},    // 5: 0.0005 mm outside the square
    {{1.002, 0, 6}, {1.002, 0, 4}},      // 6: 0.002 mm outside the square
    {{0.2, 0.2, 6}, {0.2, 0.2, 3}, {0.2, 0.2, -1}}, // 7: through both
  };

  DataNode::Pointer Node(vorn::BaseData *data)
  {
    auto node = DataNode::New();
    node->SetData(data);
    return node;
  }

  // Makes a composite without operands. These are not stored in the composite but are the children
  // of its node in the data storage, so the tests add them there.
  DataNode::Pointer Composite(PlanarFigureComposite::OperationType type)
  {
    auto composite = PlanarFigureComposite::New();
    composite->setOperationType(type);
    return Node(composite);
  }
} // namespace

TEST(FiberExtraction, FiguresAndCompositesSelectTheExpectedFibers)
{
  auto bundle = MakeBundle(Fibers);
  // The numbers in the table below are indexes into Fibers, so they hold only if the bundle kept
  // each fiber, the one-point fiber included.
  ASSERT_EQ(bundle->GetNumFibers(), Fibers.size());
  auto storage = vorn::StandaloneDataStorage::New();
  const auto circle = Node(UnitCircle()), square = Node(Square());
  const auto andNode = Composite(PlanarFigureComposite::AND), orNode = Composite(PlanarFigureComposite::OR),
             notNode = Composite(PlanarFigureComposite::NOT), notOverAnd = Composite(PlanarFigureComposite::NOT),
             innerAnd = Composite(PlanarFigureComposite::AND), notOne = Composite(PlanarFigureComposite::NOT),
             lonely = Composite(PlanarFigureComposite::NOT);
  // innerAnd is left out here because it goes in below notOverAnd, as the operand of that NOT.
  for (const auto &node : {andNode, orNode, notNode, notOverAnd, notOne, lonely})
    storage->Add(node);
  storage->Add(innerAnd, notOverAnd.GetPointer());
  // Each parent gets figure nodes of its own, so no node has to stand under two composites.
  for (const auto &parent : {andNode, orNode, notNode, innerAnd})
  {
    storage->Add(Node(UnitCircle()), parent.GetPointer());
    storage->Add(Node(Square()), parent.GetPointer());
  }
  storage->Add(Node(UnitCircle()), notOne.GetPointer());

  // The composites follow from the first two rows. The circle selects 0, 1 and 7, the square 5 and
  // 7: AND keeps the shared 7, OR gives 0, 1, 5, 7, and NOT of two is the complement of that OR.
  // Fiber 3 touches the circle's plane all along but does not cross it, so it is not selected. A
  // NOT without operands selects nothing, not everything.
  const std::vector<std::pair<const char *, std::pair<DataNode::Pointer, std::vector<unsigned int>>>> cases = {
    {"circle", {circle, {0, 1, 7}}},
    {"polygon within 0.001 mm", {square, {5, 7}}},
    {"AND", {andNode, {7}}},
    {"OR", {orNode, {0, 1, 5, 7}}},
    {"NOT of two", {notNode, {2, 3, 4, 6}}},
    {"NOT over AND", {notOverAnd, {0, 1, 2, 3, 4, 5, 6}}},
    {"NOT of one circle selects the one-point fiber", {notOne, {2, 3, 4, 5, 6}}},
    {"composite without operands", {lonely, {}}},
    {"image", {Node(vorn::Image::New()), {}}},
    {"null node", {nullptr, {}}},
  };
  for (const auto &[what, c] : cases)
    EXPECT_EQ(bundle->ExtractFiberIdSubset(c.first, storage), c.second) << what;

  // Capturing starts after the table, so the single record counted below comes from the call
  // without storage.
  vorn::testing::CapturingLogBackend log;
  EXPECT_TRUE(bundle->ExtractFiberIdSubset(notNode, nullptr).empty()) << "composite without storage";
  EXPECT_EQ(CountRecords(log, vorn::LogLevel::Info, "without data storage"), 1u);
  // Two corners enclose no area, so the figure selects nothing.
  EXPECT_TRUE(bundle->ExtractFiberIdSubset(Node(MakeFigure<vorn::PlanarPolygon>(5, {{-1, -1}, {1, 1}})), nullptr).empty())
    << "two-corner polygon";
}

TEST(FiberExtraction, SubsetKeepsWeightsAndHeader)
{
  auto bundle = MakeBundle(Fibers);
  // Each weight names its fiber: the circle keeps 0, 1 and 7, so the third fiber of the subset
  // must carry 7.5. Weights that were reset or taken by the new index would give another number.
  for (unsigned int i = 0; i < bundle->GetNumFibers(); ++i)
    bundle->SetFiberWeight(i, 0.5f + i);
  auto header = bundle->GetTrackVisHeader();
  header.dim[0] = 77;
  bundle->SetTrackVisHeader(header);

  // A plain figure has no operands to look up, so it works without a storage.
  auto subset = bundle->ExtractFiberSubset(Node(UnitCircle()), nullptr);
  ASSERT_TRUE(subset);
  EXPECT_EQ(FibersOf(subset), FibersOf(MakeBundle({Fibers[0], Fibers[1], Fibers[7]})));
  EXPECT_FLOAT_EQ(subset->GetFiberWeight(0), 0.5f);
  EXPECT_FLOAT_EQ(subset->GetFiberWeight(2), 7.5f);
  EXPECT_EQ(subset->GetTrackVisHeader().dim[0], 77);

  // A null result means that the node gave no figure to extract with. A valid figure that no fiber
  // meets gives an empty bundle instead, as the far circle below shows.
  EXPECT_FALSE(bundle->ExtractFiberSubset(Node(vorn::Image::New()), nullptr));
  EXPECT_FALSE(bundle->ExtractFiberSubset(nullptr, nullptr));
  auto none = bundle->ExtractFiberSubset(Node(MakeFigure<vorn::PlanarCircle>(100, {{0, 0}, {1, 0}})), nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetNumFibers(), 0u);
}

TEST(PlanarFigureFile, FiguresRoundTripAndBrokenFilesAreRefused)
{
  TemporaryDirectory folder;
  // Both elements are turned into the base pointer type because a braced list in a range-based
  // loop needs one common type.
  for (vorn::PlanarFigure::Pointer figure : {vorn::PlanarFigure::Pointer(UnitCircle()), vorn::PlanarFigure::Pointer(Square())})
  {
    const std::string path = folder.File(std::string(figure->GetNameOfClass()) + ".pf");
    vorn::IOUtil::Save(figure, path);
    auto loaded = vorn::IOUtil::Load<vorn::PlanarFigure>(path);
    ASSERT_TRUE(loaded) << path;
    EXPECT_STREQ(loaded->GetNameOfClass(), figure->GetNameOfClass());
    ASSERT_EQ(loaded->GetNumberOfControlPoints(), figure->GetNumberOfControlPoints());
    for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
      EXPECT_LT(loaded->GetWorldControlPoint(i).EuclideanDistanceTo(figure->GetWorldControlPoint(i)), 1e-12);
    // The normal is expected with z = 2, so a round trip that scaled it to unit length would fail
    // here.
    EXPECT_NEAR(loaded->GetPlaneGeometry()->GetNormal()[2], 2.0, 1e-12);
  }

  // Each later text is well-formed XML with one defect, so the refusal must come from checking the
  // content. The last has a valid plane, but one point gives a circle no radius.
  const std::vector<std::pair<const char *, const char *>> broken = {
    {"not xml", "garbage"},
    {"unknown kind", "<PlanarFigure kind=\"ellipse\"><Plane origin=\"0 0 0\" axis0=\"1 0 0\" axis1=\"0 1 0\" normal=\"0 0 1\"/></PlanarFigure>"},
    {"no plane", "<PlanarFigure kind=\"polygon\"/>"},
    {"bad axis", "<PlanarFigure kind=\"polygon\"><Plane origin=\"0 0 0\" axis0=\"1 x 0\" axis1=\"0 1 0\" normal=\"0 0 1\"/></PlanarFigure>"},
    {"circle of one point", "<PlanarFigure kind=\"circle\"><Plane origin=\"0 0 0\" axis0=\"1 0 0\" axis1=\"0 1 0\" normal=\"0 0 1\"/><ControlPoint u=\"0\" v=\"0\"/></PlanarFigure>"},
  };
  const std::string path = folder.File("broken.pf");
  for (const auto &[what, text] : broken)
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // opens it. Opening also empties the file, so nothing of the previous case remains.
    std::ofstream(path) << text;
    try
    {
      vorn::IOUtil::Load(path);
      ADD_FAILURE() << what;
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(path), std::string::npos) << what;
    }
  }
}

TEST(PlanarFigureFile, FiguresAtTheEdgeOfTheNumbersSelectByTheirGeometryOrAreRefused)
{
  TemporaryDirectory folder;
  auto bundle = MakeBundle(FigureCaseFibers());
  const std::string path = folder.File("figure.pf");
  for (const FigureCase &c : FigureCases())
  {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << c.text;
    // A case with a refusal text must fail with that text and the path in a message of one line. A
    // null refusal means that the figure must load and select exactly the listed fibers.
    if (c.refusal)
    {
      try
      {
        vorn::IOUtil::Load(path);
        ADD_FAILURE() << "read";
      }
      catch (const vorn::Exception &e)
      {
        const std::string message = e.GetDescription();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      }
      continue;
    }
    auto figure = vorn::IOUtil::Load<vorn::PlanarFigure>(path);
    ASSERT_TRUE(figure);
    EXPECT_EQ(bundle->ExtractFiberIdSubset(Node(figure), nullptr), c.fibers);
  }
}
