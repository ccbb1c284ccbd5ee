// The dispatcher of a renderer, the display interaction and the events of
// recorded files; renderers without windows need no display.
#include "vornDissectionResources.h"

#include "usModuleRegistry.h"
#include "usModuleResource.h"
#include "vornBaseRenderer.h"
#include "vornDataInteractor.h"
#include "vornDispatcher.h"
#include "vornDisplayActionEventBroadcast.h"
#include "vornImage.h"

#include <itkImage.h>
#include "vornMousePressEvent.h"
#include "vornMouseMoveEvent.h"
#include "vornMouseWheelEvent.h"
#include "vornPositionEventFactory.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornTestCapturingLogBackend.h"
#include "vornXML2EventParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
  using C = vorn::InteractionEventConst;
  using Point2D = vorn::InteractionPositionEvent::Point2D;

  vorn::Point3D World(double x, double y, double z)
  {
    vorn::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  Point2D Screen(double x, double y)
  {
    Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  /** Takes a right press ("Go") and records who took it; its action can
   *  rebind it or remove its node. */
  class Taker : public vorn::DataInteractor
  {
  public:
    vornClassMacro(Taker, vorn::DataInteractor);
    itkFactorylessNewMacro(Self);

    std::string name;
    // Not owned. Bind points it at the fixture's log before any event is sent, and the action uses
    // it without a check.
    std::vector<std::string> *log = nullptr;
    // An owning reference: while it is set, it keeps the target node alive.
    vorn::DataNode::Pointer moveTo;
    // Not owned; null leaves the node where it is.
    vorn::DataStorage *removeFrom = nullptr;

  protected:
    void ConnectActionsAndFunctions() override
    {
      // The name must equal the action name in Take.xml, which is how the state machine finds this
      // function.
      AddActionFunction("take",
                        [this](vorn::StateMachineAction *, vorn::InteractionEvent *)
                        {
                          // Logged before any rebinding, so the entry names the node on which the
                          // event arrived.
                          log->push_back(name + "@" + GetDataNode()->GetName());
                          if (moveTo)
                            SetDataNode(moveTo);
                          // Comes last because the removal can release the last reference to this
                          // interactor; no member is touched afterwards.
                          if (removeFrom)
                            removeFrom->Remove(GetDataNode());
                        });
    }
  };

  class DispatcherTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Each test gets a new fixture, so nodes and log entries do not carry over from one test to
      // the next.
      storage = vorn::StandaloneDataStorage::New().GetPointer();
      // A window registers its renderer, so recorded events find it by name.
      window = vorn::RenderWindow::New(nullptr, "dispatcher test");
      renderer = window->GetRenderer();
      renderer->SetDataStorage(storage);
    }

    vorn::DataNode::Pointer AddNode(const std::string &name, int layer)
    {
      auto node = vorn::DataNode::New();
      node->SetName(name);
      // The layer is what decides which interactor is offered an event first.
      node->SetIntProperty("layer", layer);
      storage->Add(node);
      return node;
    }

    Taker::Pointer Bind(const std::string &name, vorn::DataNode *node)
    {
      auto taker = Taker::New();
      taker->name = name;
      taker->log = &log;
      // The checks do not stop the test: a failed load is reported and the taker is still bound
      // and returned.
      EXPECT_TRUE(taker->LoadStateMachine("Take.xml", us::ModuleRegistry::GetModule("VornInteractionTest")));
      EXPECT_TRUE(taker->SetEventConfig("TakeConfig.xml", us::ModuleRegistry::GetModule("VornInteractionTest")));
      // From here on the node holds the interactor, so a test may drop the returned pointer.
      taker->SetDataNode(node);
      return taker;
    }

    bool Press()
    {
      // A right press without modifiers, which is what the "Go" variant asks for. The position
      // plays no part in the match.
      auto event = vorn::MousePressEvent::New(
        renderer, Screen(0, 0), World(0, 0, 0), C::RightMouseButton, C::NoKey, C::RightMouseButton);
      // True when a data interactor took the event.
      return renderer->GetDispatcher()->ProcessEvent(event);
    }

    // The resources are members, so they are registered before SetUp and Bind run, and they
    // outlive the storage declared after them. The single state leads back to itself, so every
    // matching press runs the action again.
    us::ModuleResourceRegistration machine{"VornInteractionTest",
                                           "Interactions/Take.xml",
                                           std::string(R"(<statemachine NAME="Take"><state name="s" startstate="true">
        <transition event_class="MousePressEvent" event_variant="Go" target="s"><action name="take"/></transition>
        </state></statemachine>)")};
    // "Go" matches the right button only; other presses pass the taker by.
    us::ModuleResourceRegistration config{
      "VornInteractionTest",
      "Interactions/TakeConfig.xml",
      std::string(R"(<config><event_variant class="MousePressEvent" name="Go">
        <attribute name="EventButton" value="RightMouseButton"/></event_variant></config>)")};
    vorn::DataStorage::Pointer storage;
    vorn::RenderWindow::Pointer window;
    vorn::BaseRenderer::Pointer renderer;
    std::vector<std::string> log;
  };
} // namespace

// Three presses are traced: "b" on layer 5 takes the first, "a" on layer 1 the second once "b" is
// disabled, and nobody the third.
TEST_F(DispatcherTest, EveryRendererHasOneAndTheHighestEnabledLayerTakesTheEvent)
{
  // Stops the test here, as the next line dereferences the dispatcher.
  ASSERT_NE(renderer->GetDispatcher(), nullptr);
  EXPECT_EQ(renderer->GetDispatcher()->GetRenderer(), renderer.GetPointer());

  auto low = AddNode("low", 1);
  auto high = AddNode("high", 5);
  // It sits on the highest layer, which shows that a node without an interactor does not block
  // those beneath it.
  AddNode("plain", 9); // no interactor
  auto lowTaker = Bind("a", low);
  auto highTaker = Bind("b", high);
  EXPECT_TRUE(Press());
  highTaker->EnableInteraction(false);
  EXPECT_TRUE(Press());
  lowTaker->EnableInteraction(false);
  EXPECT_FALSE(Press());
  // Exactly two entries: a press that was taken did not travel on to the lower layer, and the last
  // one ran no action.
  EXPECT_EQ(log, (std::vector<std::string>{"b@high", "a@low"}));
}

// The action changes the binding, and later destroys its own interactor, while the dispatcher is
// still handling the event.
TEST_F(DispatcherTest, AnActionMayRebindItsInteractorOrRemoveItsNode)
{
  auto first = AddNode("first", 2);
  auto second = AddNode("second", 1);
  auto taker = Bind("t", first);
  taker->moveTo = second;
  // Valid only as long as a node holds the interactor. The removing press below ends that, and raw
  // is not used after it.
  Taker *raw = taker;
  taker = nullptr; // the node holds it
  EXPECT_TRUE(Press());
  // Stops the rebinding and also gives up the taker's own reference to the second node, which
  // would otherwise survive its removal.
  raw->moveTo = nullptr;
  EXPECT_TRUE(Press()); // the next event reaches the new node
  EXPECT_EQ(log, (std::vector<std::string>{"t@first", "t@second"}));
  // Rebinding must also clear the old node's side of the link.
  EXPECT_EQ(first->GetDataInteractor(), nullptr);

  raw->removeFrom = storage;
  // With the local pointer gone too, the storage is left holding the node.
  second = nullptr;
  EXPECT_TRUE(Press()); // removes the node, and with it the last reference to both
  // The node that remains is "first".
  EXPECT_EQ(storage->GetAll()->Size(), 1u);
  // That node lost its interactor in the first press, so nothing is left to take the event.
  EXPECT_FALSE(Press());
}

// Of four recorded events two survive. The move names an unknown window and the first wheel has a
// NaN coordinate; each is dropped with one log record, and the events around them are still read.
TEST_F(DispatcherTest, RecordedEventsGetTheirRendererAndUnknownRenderersAreSkipped)
{
  std::stringstream file(R"(<interactions><config/><events>
    <event_variant class="MousePressEvent">
      <attribute name="RendererName" value="dispatcher test"/>
      <attribute name="PositionOnScreen" value="10,20"/>
      <attribute name="PositionInWorld" value="1.5,-2,3"/>
      <attribute name="EventButton" value="RightMouseButton"/>
      <attribute name="ButtonState" value="RightMouseButton"/>
      <attribute name="Modifiers" value="shift,CTRL"/>
    </event_variant>
    <event_variant class="MouseMoveEvent">
      <attribute name="RendererName" value="no such window"/>
      <attribute name="PositionOnScreen" value="1,2"/><attribute name="PositionInWorld" value="1,2,3"/>
    </event_variant>
    <event_variant class="MouseWheelEvent">
      <attribute name="RendererName" value="dispatcher test"/>
      <attribute name="PositionOnScreen" value="1,2"/><attribute name="PositionInWorld" value="1,2,nan"/>
      <attribute name="WheelDelta" value="120"/>
    </event_variant>
    <event_variant class="MouseWheelEvent">
      <attribute name="RendererName" value="dispatcher test"/>
      <attribute name="PositionOnScreen" value="1,2"/><attribute name="PositionInWorld" value="1,2,3"/>
      <attribute name="WheelDelta" value="-120"/>
    </event_variant>
  </events></interactions>)");
  // Must exist before the parser, whose messages are the ones being checked.
  vorn::testing::CapturingLogBackend capture;
  vorn::XML2EventParser parser(file);
  const auto &events = parser.GetInteractions();
  // The counts are asserted because the lines below index into both lists.
  ASSERT_EQ(events.size(), 2u);
  // A copy, taken before the broken document is parsed further down, so that its messages cannot
  // change the count.
  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, vorn::Warn);
  // The records follow the order of the file: the move first, then the wheel.
  EXPECT_NE(records[0].message.find("no such window"), std::string::npos);
  EXPECT_NE(records[1].message.find("PositionInWorld"), std::string::npos);

  auto *press = dynamic_cast<vorn::MousePressEvent *>(events[0].GetPointer());
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->GetSender(), renderer.GetPointer());
  EXPECT_EQ(press->GetPositionInWorld(), World(1.5, -2, 3));
  EXPECT_EQ(press->GetPointerPositionOnScreen(), Screen(10, 20));
  EXPECT_EQ(press->GetEventButton(), C::RightMouseButton);
  // The file says "shift,CTRL": the names are read regardless of case and combined into one bit
  // mask.
  EXPECT_EQ(press->GetModifiers(), C::ShiftKey | C::ControlKey);
  auto *wheel = dynamic_cast<vorn::MouseWheelEvent *>(events[1].GetPointer());
  ASSERT_NE(wheel, nullptr);
  // This is the second wheel event of the file; the rejected one had +120.
  EXPECT_EQ(wheel->GetWheelDelta(), -120);

  // A document that breaks off yields an empty list and no exception.
  std::stringstream broken("<interactions><events>");
  EXPECT_TRUE(vorn::XML2EventParser(broken).GetInteractions().empty());
}

// Covers what the display does with events that no data interactor takes, and that a taken event
// does not reach it. The parts run in order on one renderer, so each compares with a value read
// just before its own events.
TEST_F(DispatcherTest, UnhandledEventsScrollPanZoomAndMoveTheCrosshair)
{
  auto image = vorn::Image::New();
  const unsigned int size[3] = {40, 40, 40};
  // The image only supplies a geometry for the views; no voxel values are set.
  image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
  // A second view is needed because the crosshair is checked by the slice it selects in another
  // window.
  auto sagittal = vorn::RenderWindow::New(nullptr, "dispatcher test sagittal");
  // Set before InitializeViews so that the slices are laid out along this direction.
  sagittal->GetSliceNavigationController()->SetDefaultViewDirection(vorn::AnatomicalPlane::Sagittal);
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  renderer->PrepareRender();
  // The local pointer keeps the broadcast alive for the rest of the test, although it is not used
  // by name after its setup.
  auto display = vorn::DisplayActionEventBroadcast::New();
  ASSERT_TRUE(display->LoadStateMachine("DisplayInteraction.xml"));
  ASSERT_TRUE(display->SetEventConfig("DisplayConfigVornBase.xml"));
  // Added to the first configuration rather than replacing it: scrolling, panning and zooming must
  // still work along with the crosshair.
  ASSERT_TRUE(display->AddEventConfig("DisplayConfigCrosshair.xml"));
  vorn::Dispatcher *dispatcher = renderer->GetDispatcher();
  using F = vorn::PositionEventFactory;

  // The wheel steps one slice.
  vorn::Stepper *stepper = window->GetSliceNavigationController()->GetStepper();
  const unsigned int slice = stepper->GetPos();
  // False although the slice changes: the result tells only whether a data interactor took the
  // event.
  EXPECT_FALSE(dispatcher->ProcessEvent(F::CreateWheel(renderer, Screen(50, 50), 0, 0, 120)));
  EXPECT_EQ(stepper->GetPos(), slice + 1);
  dispatcher->ProcessEvent(F::CreateWheel(renderer, Screen(50, 50), 0, 0, -120));
  EXPECT_EQ(stepper->GetPos(), slice);

  // A middle drag pans, a right drag zooms.
  const vorn::Point2D origin = renderer->GetOriginInMM();
  dispatcher->ProcessEvent(F::Create<vorn::MousePressEvent>(renderer, Screen(50, 50), C::MiddleMouseButton, 0));
  dispatcher->ProcessEvent(F::Create<vorn::MouseMoveEvent>(renderer, Screen(60, 50), C::MiddleMouseButton, 0));
  // The release ends the drag, so the next press starts a new one.
  dispatcher->ProcessEvent(F::Create<vorn::MouseReleaseEvent>(renderer, Screen(60, 50), C::MiddleMouseButton, 0));
  // Dragging 10 units to the right moves the content with the pointer, so the left edge of the
  // view shows a smaller coordinate.
  EXPECT_LT(renderer->GetOriginInMM()[0], origin[0]);
  const double scale = renderer->GetScaleFactorMMPerDisplayUnit();
  dispatcher->ProcessEvent(F::Create<vorn::MousePressEvent>(renderer, Screen(50, 50), C::RightMouseButton, 0));
  dispatcher->ProcessEvent(F::Create<vorn::MouseMoveEvent>(renderer, Screen(50, 80), C::RightMouseButton, 0));
  dispatcher->ProcessEvent(F::Create<vorn::MouseReleaseEvent>(renderer, Screen(50, 80), C::RightMouseButton, 0));
  // Moving from y = 50 to y = 80 leaves fewer millimetres per display unit, which is a
  // magnification.
  EXPECT_LT(renderer->GetScaleFactorMMPerDisplayUnit(), scale);

  // A left press nobody takes puts the crosshair there: the sagittal slice
  // passes through the pressed point.
  auto press = F::Create<vorn::MousePressEvent>(renderer, Screen(30, 40), C::LeftMouseButton, 0);
  EXPECT_FALSE(dispatcher->ProcessEvent(press));
  // Slices lie at whole millimetres here, so the expected position is rounded: a press at x = 12.3
  // would select the slice at 12.
  EXPECT_NEAR(sagittal->GetSliceNavigationController()->GetCurrentPlaneGeometry()->GetOrigin()[0],
              std::round(press->GetPositionInWorld()[0]),
              1e-6);
  dispatcher->ProcessEvent(F::Create<vorn::MouseReleaseEvent>(renderer, Screen(30, 40), C::LeftMouseButton, 0));

  // An interactor that takes the press keeps it from the display: no zoom.
  auto node = AddNode("taker", 0);
  // The same right press that began a zoom above now matches the taker's "Go" variant.
  auto taker = Bind("t", node);
  // Read again because the earlier drag changed the scale.
  const double zoomed = renderer->GetScaleFactorMMPerDisplayUnit();
  EXPECT_TRUE(dispatcher->ProcessEvent(
    F::Create<vorn::MousePressEvent>(renderer, Screen(50, 50), C::RightMouseButton, 0)));
  dispatcher->ProcessEvent(F::Create<vorn::MouseMoveEvent>(renderer, Screen(50, 80), C::RightMouseButton, 0));
  // Compared exactly, without a tolerance, as the scale must not have been touched at all.
  EXPECT_EQ(renderer->GetScaleFactorMMPerDisplayUnit(), zoomed);
}
