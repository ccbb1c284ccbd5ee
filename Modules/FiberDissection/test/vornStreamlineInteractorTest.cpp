// The click and brush streamline interactors, with their state machines and
// event configurations loaded from the library's module resources.
#include "vornDissectionInteractionFixture.h"

#include "vornStreamlineInteractor.h"
#include "vornStreamlineInteractorBrush.h"
#include "vornTestCapturingLogBackend.h"

#include <vtkCellData.h>
#include <vtkIdTypeArray.h>

using namespace vorn::testing;

namespace
{
  // The colours encode the role of a bundle as RGBA: green for positive, red for negative, white
  // for still to be labelled.
  const std::array<int, 4> Green = {0, 255, 0, 255};
  const std::array<int, 4> Red = {255, 0, 0, 255};
  const std::array<int, 4> White = {255, 255, 255, 255};

  // Each fiber has its own y, so coordinates identify it after a move. With the default of three
  // points, fiber f owns points 3f to 3f + 2, which the colour checks rely on.
  std::vector<Fiber> Fibers(double y0, int n, unsigned int points = 3)
  {
    std::vector<Fiber> fibers;
    for (int i = 0; i < n; ++i)
      fibers.push_back(Line({0, y0 + i, 0}, {1, 0, 0.5}, points));
    return fibers;
  }

  // The cast gives null for a node whose data is not a fiber bundle. Asking the node each time
  // also picks up data that was exchanged meanwhile.
  vorn::FiberBundle *BundleOf(vorn::DataNode *node) { return dynamic_cast<vorn::FiberBundle *>(node->GetData()); }

  // Other modules may log during interaction, so their records are filtered out before the exact
  // comparisons.
  std::vector<std::string> Messages(const CapturingLogBackend &log)
  {
    std::vector<std::string> texts;
    for (const auto &record : log.Records())
      if (record.moduleName == "VornFiberDissection")
        texts.push_back(record.message);
    return texts;
  }

  // The fixture is shared by both interactors. It starts with four fibers to label at y = 0 to 3,
  // one positive fiber at y = 10 and an empty negative bundle. The base set-up runs first, before
  // any nodes are added.
  template <class Interactor>
  class StreamlineLabelling : public DissectionInteraction
  {
  protected:
    void SetUp() override
    {
      DissectionInteraction::SetUp();
      toLabel = AddNode("to label", Fibers(0, 4));
      positive = AddNode("positive", Fibers(10, 1));
      negative = AddNode("negative", {});
      interactor = Interactor::New();
    }

    // The prediction flag is set before the nodes. The nodes go in as negative, positive,
    // to-label, which fixes the order of the logged messages and leaves the to-label node as the
    // data node. A failed assertion here leaves this helper only, not the calling test.
    void Start(const std::string &states, const std::string &config, bool fromPrediction = false)
    {
      ASSERT_TRUE(interactor->LoadStateMachine(states, Module()));
      ASSERT_TRUE(interactor->SetEventConfig(config, Module()));
      interactor->EnableInteraction(true);
      interactor->LabelfromPrediction(fromPrediction);
      interactor->SetNegativeNode(negative);
      interactor->SetPositiveNode(positive);
      interactor->SetToLabelNode(toLabel);
    }

    vorn::DataNode::Pointer toLabel, positive, negative;
    typename Interactor::Pointer interactor;
  };

  using ClickLabelling = StreamlineLabelling<vorn::StreamlineInteractor>;
  using BrushLabelling = StreamlineLabelling<vorn::StreamlineInteractorBrush>;
} // namespace

TEST_F(ClickLabelling, MovesBetweenTheBundlesWithColoursAndRenumberedPoints)
{
  // The log has to exist before Start, because adding the nodes already writes messages.
  CapturingLogBackend log;
  Start("Streamline3DStates.xml", "Streamline3DConfig.xml");
  EXPECT_EQ("StreamlineInteractor3D", interactor->GetStateMachineName());
  EXPECT_EQ((std::vector<std::string>{"Negative Node added", "Positive Node added", "Label node added"}),
            Messages(log));
  EXPECT_EQ(toLabel.GetPointer(), interactor->GetDataNode());
  // The expected fibers are captured before the first move, since each move renumbers the bundles.
  const auto original = FibersOf(BundleOf(toLabel));
  const auto positiveBefore = FibersOf(BundleOf(positive));

  // Shift: to-label fiber 1 goes to the negative bundle.
  log.Clear();
  // Each step uses its own x position, so the pointer meets exactly the fiber placed there and not
  // one from an earlier step.
  Place(20, toLabel, 1);
  EXPECT_TRUE(Press(20, C::ShiftKey));
  EXPECT_EQ((std::vector<std::string>{"NegativeBundle clicked"}), Messages(log));
  EXPECT_EQ((std::vector<Fiber>{original[1]}), FibersOf(BundleOf(negative)));
  EXPECT_EQ(1u, BundleOf(negative)->GetNumFibers());
  EXPECT_TRUE(AllColored(BundleOf(negative), Red));
  EXPECT_EQ((std::vector<Fiber>{original[0], original[2], original[3]}), FibersOf(BundleOf(toLabel)));
  EXPECT_EQ(3u, BundleOf(toLabel)->GetNumFibers());
  // Three fibers of three points remain. Had the moved fiber's points stayed behind, the count
  // would still be 12.
  EXPECT_EQ(9, BundleOf(toLabel)->GetFiberPolyData()->GetNumberOfPoints()) << "only the points in use";
  EXPECT_TRUE(AllColored(BundleOf(toLabel), White));

  // Alt: to-label fiber 2 (former 3) becomes the last positive fiber.
  Place(21, toLabel, 2);
  EXPECT_TRUE(Press(21, C::AltKey));
  EXPECT_EQ((std::vector<Fiber>{positiveBefore[0], original[3]}), FibersOf(BundleOf(positive)));
  EXPECT_EQ(2u, BundleOf(positive)->GetNumFibers());
  EXPECT_TRUE(AllColored(BundleOf(positive), Green));
  EXPECT_EQ(2u, BundleOf(toLabel)->GetNumFibers());

  // Ctrl+Alt: positive fiber 0 back to the to-label bundle, which it joins
  // last, white; the positive bundle is neither rebuilt nor recoloured.
  Place(22, positive, 0);
  EXPECT_TRUE(Press(22, C::ControlKey | C::AltKey));
  // To take a fiber back, the interactor makes the bundle it comes from its data node.
  EXPECT_EQ(positive.GetPointer(), interactor->GetDataNode());
  EXPECT_EQ((std::vector<Fiber>{original[0], original[2], positiveBefore[0]}), FibersOf(BundleOf(toLabel)));
  EXPECT_TRUE(AllColored(BundleOf(toLabel), White));
  EXPECT_EQ((std::vector<Fiber>{original[3]}), FibersOf(BundleOf(positive)));
  EXPECT_EQ(1u, BundleOf(positive)->GetNumFibers());
  EXPECT_TRUE(AllColored(BundleOf(positive), Green));

  // Ctrl+Shift: the last negative fiber back; the negative bundle is empty.
  Place(23, negative, 0);
  EXPECT_TRUE(Press(23, C::ControlKey | C::ShiftKey));
  EXPECT_EQ(negative.GetPointer(), interactor->GetDataNode());
  // Taking out the last fiber must leave a valid bundle with zero cells, not a node without data.
  EXPECT_EQ(0u, BundleOf(negative)->GetNumFibers());
  EXPECT_EQ(0, BundleOf(negative)->GetFiberPolyData()->GetNumberOfCells());
  EXPECT_EQ(original[1], FibersOf(BundleOf(toLabel)).back());
  EXPECT_EQ(4u, BundleOf(toLabel)->GetNumFibers());
}

TEST_F(ClickLabelling, MissesChangeNothing)
{
  Start("Streamline3DStates.xml", "Streamline3DConfig.xml");
  const auto original = FibersOf(BundleOf(toLabel));
  CapturingLogBackend log;
  // The event is still handled, because the transition does not depend on a hit; it is the action
  // that finds nothing to move.
  EXPECT_TRUE(Press(30, C::ShiftKey)); // nothing under the pointer
  EXPECT_EQ((std::vector<std::string>{"NegativeBundle clicked", "Nothing picked"}), Messages(log));

  // A data set that is no fiber set of the node (say tubes without fiber ids),
  // an id beyond the bundle: misses too.
  auto foreign = vtkSmartPointer<vtkPolyData>::New();
  Place(31, toLabel, 0, foreign);
  // The bundle holds fibers 0 to 3, so 4 is the first id past the end, and -1 is the value VTK
  // uses for no cell.
  Place(32, toLabel, 4);
  Place(33, toLabel, -1);
  for (int x : {31, 32, 33})
    EXPECT_TRUE(Press(x, C::AltKey));
  EXPECT_EQ(original, FibersOf(BundleOf(toLabel)));
  EXPECT_EQ(0u, BundleOf(negative)->GetNumFibers());
  EXPECT_EQ(1u, BundleOf(positive)->GetNumFibers());

  // Cells of derived geometry map back to their fiber through the id array.
  auto tubes = vtkSmartPointer<vtkPolyData>::New();
  auto ids = vtkSmartPointer<vtkIdTypeArray>::New();
  ids->SetName(vorn::FiberBundle::FIBER_ID_ARRAY);
  // Position is the cell and value is the fiber: cells 0 and 1 belong to fiber 0, cells 2 and 3 to
  // fiber 3, cell 4 to fiber 2.
  for (vtkIdType fiber : {0, 0, 3, 3, 2})
    ids->InsertNextValue(fiber);
  tubes->GetCellData()->AddArray(ids);
  // Cell 2 is hit, which the array maps to fiber 3. Using the cell number directly would have
  // moved fiber 2.
  Place(34, toLabel, 2, tubes);
  EXPECT_TRUE(Press(34, C::AltKey));
  EXPECT_EQ(original[3], FibersOf(BundleOf(positive)).back());
}

TEST_F(ClickLabelling, HoverDrawsTheStreamlineUnderThePointerGreen)
{
  Start("Streamline3DStates.xml", "Streamline3DConfig.xml");
  Place(40, toLabel, 2);
  EXPECT_TRUE(Move(40));
  auto *bundle = BundleOf(toLabel);
  // The bundle has 12 points, and p / 3 == 2 selects points 6 to 8, those of the hovered fiber.
  for (vtkIdType p = 0; p < 12; ++p)
    EXPECT_EQ(p / 3 == 2 ? Green : White, ColorAt(bundle, p)) << p;
  EXPECT_EQ(Prop(toLabel), pickedProps.back());
  // Off every streamline the condition fails: no transition.
  EXPECT_FALSE(Move(41));
  // Leaving the streamline runs no action, so the green stays.
  EXPECT_EQ(Green, ColorAt(bundle, 6));
}

TEST_F(ClickLabelling, TwoDimensionalWindowsPickWithTheTwoDimensionalMapper)
{
  Start("Streamline3DStates.xml", "Streamline3DConfig.xml");
  CapturingLogBackend log;
  Place(50, toLabel, 0);
  // The same press in a 2D renderer must pick against the prop of the 2D mapper, since the 3D prop
  // is not what that window shows.
  EXPECT_TRUE(Press(50, C::AltKey, C::RightMouseButton, renderer2D));
  EXPECT_EQ((std::vector<std::string>{"PositiveBundle clicked", "2D"}), Messages(log));
  EXPECT_EQ(Prop(toLabel, vorn::BaseRenderer::Standard2D), pickedProps.back());
  EXPECT_EQ(2u, BundleOf(positive)->GetNumFibers());
}

TEST_F(ClickLabelling, PredictionIsNotRebuiltOrRecoloured)
{
  Start("Streamline3DStates.xml", "Streamline3DConfig.xml", true);
  auto *bundle = BundleOf(toLabel);
  // Point 9 is the first point of fiber 3, which is neither hovered nor moved in this test.
  const auto colour3 = ColorAt(bundle, 9);
  EXPECT_TRUE(Move(60)) << "the condition holds off every streamline";
  Place(61, toLabel, 1);
  EXPECT_TRUE(Move(61));
  EXPECT_EQ(colour3, ColorAt(bundle, 9)) << "hovering colours nothing";
  EXPECT_TRUE(Press(61, C::ShiftKey));
  EXPECT_TRUE(AllColored(BundleOf(negative), Red));
  EXPECT_EQ(3u, bundle->GetNumFibers());
  // With fiber 1 gone, former fiber 3 is now fiber 2, so its first point has moved from 9 to 6.
  EXPECT_EQ(colour3, ColorAt(bundle, 6)) << "the remaining fibers keep their colours";
}

TEST_F(ClickLabelling, EventsWithoutTheThreeBundlesChangeNothing)
{
  // Start is bypassed because it would set all three nodes. Here the positive node is null and the
  // negative one is not set.
  ASSERT_TRUE(interactor->LoadStateMachine("Streamline3DStates.xml", Module()));
  ASSERT_TRUE(interactor->SetEventConfig("Streamline3DConfig.xml", Module()));
  interactor->SetToLabelNode(toLabel);
  interactor->SetPositiveNode(nullptr);
  CapturingLogBackend log;
  Place(70, toLabel, 0);
  // The return values are ignored on purpose, as the test fixes just the effect: no fiber moves,
  // no pick is made, and something is logged.
  Press(70, C::AltKey);
  Move(70);
  EXPECT_EQ(4u, BundleOf(toLabel)->GetNumFibers());
  // Zero picks show that the nodes are checked before the picker is used.
  EXPECT_EQ(0, picks);
  EXPECT_FALSE(Messages(log).empty());
}

TEST_F(BrushLabelling, StrokesMoveOneStreamlinePerEventInOrder)
{
  CapturingLogBackend log;
  Start("StreamlineBrush3DStates.xml", "StreamlineBrush3DConfig.xml");
  EXPECT_EQ("StreamlineInteractor3D", interactor->GetStateMachineName());
  const auto original = FibersOf(BundleOf(toLabel));

  // A positive stroke over fibers 2, nothing, 0 (the pointer meets the
  // fibers as they are numbered at that moment).
  Place(1, toLabel, 2);
  Place(3, toLabel, 0);
  // The first event takes fiber 2, the second meets nothing but is still handled, and the third
  // takes fiber 0, whose number did not change because the removed fiber lay behind it.
  for (int x : {1, 2, 3})
    EXPECT_TRUE(Move(x, C::AltKey, C::RightMouseButton));
  const auto positives = FibersOf(BundleOf(positive));
  ASSERT_EQ(3u, positives.size());
  EXPECT_EQ(original[2], positives[1]);
  EXPECT_EQ(original[0], positives[2]);
  EXPECT_TRUE(AllColored(BundleOf(positive), Green));
  EXPECT_EQ((std::vector<Fiber>{original[1], original[3]}), FibersOf(BundleOf(toLabel)));
  EXPECT_TRUE(AllColored(BundleOf(toLabel), White));

  // A negative stroke.
  Place(4, toLabel, 1);
  // After the first stroke, originals 1 and 3 are numbered 0 and 1, so number 1 is original 3.
  EXPECT_TRUE(Move(4, C::ShiftKey, C::RightMouseButton));
  EXPECT_EQ((std::vector<Fiber>{original[3]}), FibersOf(BundleOf(negative)));
  EXPECT_TRUE(AllColored(BundleOf(negative), Red));
  EXPECT_EQ(1u, BundleOf(toLabel)->GetNumFibers());

  // A to-label stroke where a negative and a positive streamline lie under
  // the pointer: both return, the negative one first.
  Place(5, negative, 0);
  Place(5, positive, 1);
  // The positive bundle is its own first fiber, then originals 2 and 0, so its number 1 is
  // original 2. One event thus returns original 3 from the negative bundle and then original 2.
  EXPECT_TRUE(Move(5, C::ControlKey, C::RightMouseButton));
  EXPECT_EQ((std::vector<Fiber>{original[1], original[3], original[2]}), FibersOf(BundleOf(toLabel)));
  EXPECT_TRUE(AllColored(BundleOf(toLabel), White));
  EXPECT_EQ(0u, BundleOf(negative)->GetNumFibers());
  EXPECT_EQ(2u, BundleOf(positive)->GetNumFibers());
  EXPECT_TRUE(AllColored(BundleOf(positive), Green));
  // The positive bundle was handled last, so it remains the data node.
  EXPECT_EQ(positive.GetPointer(), interactor->GetDataNode());
  EXPECT_TRUE(Messages(log).empty()) << "the brush logs nothing";
}

TEST_F(BrushLabelling, CorrectingAPrediction)
{
  Start("StreamlineBrush3DStates.xml", "StreamlineBrush3DConfig.xml", true);
  auto *prediction = BundleOf(toLabel);
  // The colour is read before any stroke, as the reference for the check that the prediction is
  // not recoloured.
  const auto colour = ColorAt(prediction, 0);

  Place(1, toLabel, 1);
  EXPECT_TRUE(Move(1, C::ShiftKey, C::RightMouseButton));
  EXPECT_EQ(3u, prediction->GetNumFibers());
  EXPECT_EQ(0u, BundleOf(negative)->GetNumFibers()) << "a negative stroke only removes from the prediction";

  Place(2, toLabel, 0);
  // Fiber 0 joins the positive bundle, which is coloured green as a whole, including the fiber
  // that returns in the next step.
  EXPECT_TRUE(Move(2, C::AltKey, C::RightMouseButton));
  EXPECT_EQ(2u, BundleOf(positive)->GetNumFibers());
  EXPECT_EQ(2u, prediction->GetNumFibers());

  Place(3, positive, 0);
  EXPECT_TRUE(Move(3, C::ControlKey, C::RightMouseButton));
  EXPECT_EQ(3u, prediction->GetNumFibers());
  EXPECT_EQ(colour, ColorAt(prediction, 0)) << "no recolouring";
  // The returned fiber is the third of the prediction, so its points start at 3 * 2 = 6. It still
  // has the green it received in the positive bundle.
  EXPECT_EQ(Green, ColorAt(prediction, 6)) << "the returned fiber keeps its colour";
}
