// Events, event configurations, state machines, module resources and data
// interactors, all without a render window (null sender).
#include "vornDissectionResources.h"

#include "usModule.h"
#include "usModuleRegistry.h"
#include "usModuleResource.h"
#include "vornDataInteractor.h"
#include "vornDataNode.h"
#include "vornInteractionKeyEvent.h"
#include "vornMouseMoveEvent.h"
#include "vornMousePressEvent.h"
#include "vornMouseReleaseEvent.h"
#include "vornMouseWheelEvent.h"
#include "vornTestCapturingLogBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
  using C = vorn::InteractionEventConst;
  using Point2D = vorn::InteractionPositionEvent::Point2D;

  // Events need a position, but the mapping tests do not depend on it, so the default is the
  // origin.
  Point2D Screen(double x = 0, double y = 0)
  {
    Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  vorn::Point3D World(double x = 0, double y = 0, double z = 0)
  {
    vorn::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }

  // The button is passed twice: as the buttons held during the event and, last, as the button that
  // caused it. The returned smart pointer takes its reference before the temporary one from New()
  // is released.
  vorn::InteractionEvent::Pointer Press(int button, int modifiers = C::NoKey)
  {
    return vorn::MousePressEvent::New(nullptr, Screen(), World(), button, modifiers, button).GetPointer();
  }

  // By default nothing is held, which makes a plain hover. Passing a button in `held` makes a
  // drag, which maps to different variants.
  vorn::InteractionEvent::Pointer Move(int held = C::NoButton, int modifiers = C::NoKey)
  {
    return vorn::MouseMoveEvent::New(nullptr, Screen(), World(), held, modifiers).GetPointer();
  }

  // Looked up anew on each call. The module name is the one under which the fixture registers its
  // files.
  us::Module *Dissection()
  {
    return us::ModuleRegistry::GetModule("VornFiberDissection");
  }

  // Adds the comparison result, which counts as 1 for a record of exactly this level and 0 for one
  // of another level.
  int Count(const vorn::testing::CapturingLogBackend &log, vorn::LogLevel level)
  {
    int count = 0;
    for (const vorn::LogMessage &record : log.Records())
      count += record.level == level;
    return count;
  }

  /** Records the actions it runs; its conditions answer `conditionResult`. */
  class RecordingInteractor : public vorn::DataInteractor
  {
  public:
    vornClassMacro(RecordingInteractor, vorn::DataInteractor);
    // Creates the object directly, without asking the ITK object factories for a replacement
    // class.
    itkFactorylessNewMacro(Self);

    // Holds action names in the order they ran, with a "?" for each condition asked, so one list
    // shows both the order and the number of calls.
    std::vector<std::string> calls;
    bool conditionResult = true;
    // Counts both binding and unbinding, since each of them changes the node.
    int nodeChanges = 0;
    /** An action that rebinds the interactor to this node, when set. */
    vorn::DataNode::Pointer switchTo;

  protected:
    // Ties the names used in the XML to functions. A name that is not listed here, such as
    // "missingAction", has no function, and one test relies on that.
    void ConnectActionsAndFunctions() override
    {
      for (const char *name : {"addCenter",
                               "changeRadius",
                               "endCreationStart",
                               "abortCreation",
                               "selectstreamline",
                               "addnegstreamline",
                               "first",
                               "second",
                               "third"})
        AddActionFunction(name,
                          vorn::MessageDelegate2<Self, vorn::StateMachineAction *, vorn::InteractionEvent *, void>(
                            this, &Self::Record));
      // Both names lead to the same check, so they cannot give different answers within one event.
      for (const char *name : {"isoverstreamline", "holds"})
        AddConditionFunction(name,
                             vorn::MessageDelegate1<Self, const vorn::InteractionEvent *, bool>(this, &Self::Check));
      // Does not record itself. A test therefore sees in `calls` only what ran besides the
      // rebinding.
      AddActionFunction("switch",
                        [this](vorn::StateMachineAction *, vorn::InteractionEvent *) { SetDataNode(switchTo); });
    }

    void DataNodeChanged() override { ++nodeChanges; }

  private:
    // One function serves all recorded names, because it takes the name from the action it is
    // handed.
    void Record(vorn::StateMachineAction *action, vorn::InteractionEvent *) { calls.push_back(action->GetActionName()); }
    // Leaves its mark before answering, so a condition that blocks its transition is still visible
    // in `calls`.
    bool Check(const vorn::InteractionEvent *)
    {
      calls.push_back("?");
      return conditionResult;
    }
  };

  // googletest builds a new fixture for each test, so the files are registered before the test
  // body and withdrawn after it. Registrations made inside a body end earlier, with their scope.
  class InteractionFramework : public ::testing::Test
  {
  protected:
    vorn::testing::DissectionResources resources;
  };
} // namespace

TEST_F(InteractionFramework, ResourcesAreFoundByModuleAndPath)
{
  // The library's own files, embedded at build time.
  us::Module *own = us::ModuleRegistry::GetModule("VornInteraction");
  // ASSERT and not EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(own, nullptr);
  const us::ModuleResource display = own->GetResource("Interactions/DisplayInteraction.xml");
  ASSERT_TRUE(display.IsValid());
  EXPECT_NE(display.GetData().find("<statemachine"), std::string::npos);
  // A leading slash names the same resource. The check after it shows that a file registered for
  // the other module is not found through this one.
  EXPECT_TRUE(own->GetResource("/Interactions/DisplayConfigCrosshair.xml").IsValid());
  EXPECT_FALSE(own->GetResource("Interactions/Streamline3DStates.xml").IsValid());

  // Files registered under another module's name (as a companion does).
  ASSERT_NE(Dissection(), nullptr);
  EXPECT_TRUE(Dissection()->GetResource("Interactions/SphereInteractionsConfig.xml").IsValid());
  {
    // Lives only within these braces, so the check behind them can show that the resource goes
    // away with its registration.
    us::ModuleResourceRegistration later("VornFiberDissection", "Interactions/Extra.xml", std::string("<config/>"));
    EXPECT_EQ(Dissection()->GetResource("Interactions/Extra.xml").GetData(), "<config/>");
  }
  EXPECT_FALSE(Dissection()->GetResource("Interactions/Extra.xml").IsValid());
}

TEST_F(InteractionFramework, MissingOrMalformedFilesKeepWhatWasLoaded)
{
  auto interactor = RecordingInteractor::New();
  // A good machine and a good configuration come first; the failing loads below must leave both in
  // place.
  ASSERT_TRUE(interactor->LoadStateMachine("SphereInteractionsStates.xml", Dissection()));
  ASSERT_TRUE(interactor->SetEventConfig("SphereInteractionsConfig.xml", Dissection()));

  // The text ends inside a tag, so it is not well-formed XML.
  us::ModuleResourceRegistration broken(
    "VornFiberDissection", "Interactions/Broken.xml", std::string("<statemachine><state name=\"a\""));
  // Well-formed, but no state is marked as the start state.
  us::ModuleResourceRegistration noStart("VornFiberDissection",
                                         "Interactions/NoStart.xml",
                                         std::string("<statemachine NAME=\"x\"><state name=\"a\"/></statemachine>"));
  // Has a start state, but its transition leads to "nowhere", which is not among the states.
  us::ModuleResourceRegistration badTarget(
    "VornFiberDissection",
    "Interactions/BadTarget.xml",
    std::string("<statemachine NAME=\"x\"><state name=\"a\" startstate=\"true\"><transition event_class=\"MouseMoveEvent\" "
                "event_variant=\"v\" target=\"nowhere\"/></state></statemachine>"));
  for (const char *file : {"Missing.xml", "Broken.xml", "NoStart.xml", "BadTarget.xml"})
  {
    // A new log for each file keeps the count local: one error from LoadStateMachine and one from
    // SetEventConfig make two. The well-formed files fail as configurations too, since their root
    // is a state machine.
    vorn::testing::CapturingLogBackend log;
    EXPECT_FALSE(interactor->LoadStateMachine(file, Dissection())) << file;
    EXPECT_FALSE(interactor->SetEventConfig(file, Dissection())) << file;
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 2u) << file;
    // Each message must name both the module and the file, so that a failed load can be traced to
    // its source.
    for (const vorn::LogMessage &record : records)
    {
      EXPECT_EQ(record.level, vorn::Error);
      EXPECT_NE(record.message.find("VornFiberDissection"), std::string::npos) << record.message;
      EXPECT_NE(record.message.find(file), std::string::npos) << record.message;
    }
  }
  EXPECT_EQ(interactor->GetStateMachineName(), "SphereInteractior");
  // Four is the number of rows in the sphere configuration, so the variant with the unknown button
  // name is counted although it matches no event.
  EXPECT_EQ(interactor->GetEventConfig().GetVariants().size(), 4u);
  // Names alone could survive while the content was lost, so one event goes through the old pair:
  // middle press, variant "LeftClick", state "radius".
  EXPECT_TRUE(interactor->HandleEvent(Press(C::MiddleMouseButton)));
  EXPECT_EQ(interactor->GetCurrentStateName(), "radius");
}

TEST_F(InteractionFramework, EventsMapToTheFirstVariantWithEqualButtonsAndModifiers)
{
  // Must exist before the configurations are loaded, since the warnings are given during loading.
  // The counts below are totals since this line.
  vorn::testing::CapturingLogBackend log;
  auto streamline = vorn::DataInteractor::New();
  auto brush = vorn::DataInteractor::New();
  auto sphere = vorn::DataInteractor::New();
  ASSERT_TRUE(streamline->SetEventConfig("Streamline3DConfig.xml", Dissection()));
  ASSERT_TRUE(brush->SetEventConfig("StreamlineBrush3DConfig.xml", Dissection()));
  EXPECT_EQ(Count(log, vorn::Warn), 0); // bare text and top-level attributes are accepted
  ASSERT_TRUE(sphere->SetEventConfig("SphereInteractionsConfig.xml", Dissection()));
  // "LeftClick" is no button name: that one variant is disabled, with one warning.
  ASSERT_EQ(Count(log, vorn::Warn), 1);
  EXPECT_NE(log.Records().back().message.find("LeftClickNormal"), std::string::npos);

  const int R = C::RightMouseButton;
  // An empty `variant` means that no variant matches. Button and modifiers must be equal, not
  // merely contained: shift with ctrl matches neither the shift nor the ctrl variant of the brush,
  // while ctrl with shift on the streamline gives the label variant and not the plain shift one.
  // The handlers are raw pointers, kept alive by the three smart pointers above.
  struct Case
  {
    const char *what;
    vorn::DataInteractor *handler;
    vorn::InteractionEvent::Pointer event;
    const char *variant;
  } cases[] = {
    {"plain move", streamline, Move(), "CheckSelected"},
    {"plain move, brush", brush, Move(), "CheckSelected"},
    {"right drag + shift", brush, Move(R, C::ShiftKey), "AddNegStreamlineClick"},
    {"right drag + alt", brush, Move(R, C::AltKey), "AddPosStreamlineClick"},
    {"right drag + ctrl", brush, Move(R, C::ControlKey), "AddStreamlinetolabelClick"},
    {"right drag + shift is no hover", streamline, Move(R, C::ShiftKey), ""},
    {"right drag + shift + ctrl", brush, Move(R, C::ShiftKey | C::ControlKey), ""},
    {"right press + shift", streamline, Press(R, C::ShiftKey), "AddNegStreamlineClick"},
    {"right press + ctrl + shift", streamline, Press(R, C::ControlKey | C::ShiftKey), "AddNegStreamlinetolabelClick"},
    {"right press + ctrl + alt", streamline, Press(R, C::ControlKey | C::AltKey), "AddPosStreamlinetolabelClick"},
    {"right press alone", streamline, Press(R), ""},
    {"middle press", sphere, Press(C::MiddleMouseButton), "LeftClick"},
    {"right press", sphere, Press(R), "RightClick"},
    {"left press", sphere, Press(C::LeftMouseButton), ""},
    {"move with the middle button held", sphere, Move(C::MiddleMouseButton), ""},
    {"release", sphere, vorn::MouseReleaseEvent::New(nullptr, Screen(), World(), 0, 0, R).GetPointer(), ""},
    {"key", sphere, vorn::InteractionKeyEvent::New(nullptr, "a", 0).GetPointer(), ""},
  };
  // `what` is printed with a failure, as the variant name alone would not tell which row failed.
  for (const Case &c : cases)
    EXPECT_EQ(c.handler->GetMappedEvent(c.event), c.variant) << c.what;
}

TEST_F(InteractionFramework, ModifierNamesAreCaseBlindAndConfigurationsAdd)
{
  // Mixed case and blanks around the comma are deliberate: " Shift , CTRL " must be read as shift
  // plus ctrl.
  us::ModuleResourceRegistration upper("VornFiberDissection",
                                       "Interactions/Upper.xml",
                                       std::string("<config><event_variant class=\"MousePressEvent\" name=\"Up\">"
                                                   "<attribute name=\"EventButton\" value=\"LeftMouseButton\"/>"
                                                   "<attribute name=\"Modifiers\" value=\" Shift , CTRL \"/>"
                                                   "</event_variant></config>"));
  auto handler = vorn::DataInteractor::New();
  ASSERT_TRUE(handler->SetEventConfig("SphereInteractionsConfig.xml", Dissection()));
  ASSERT_TRUE(handler->AddEventConfig("Upper.xml", Dissection()));
  // After AddEventConfig both files are active, so the added variant and the sphere variant each
  // find their event.
  EXPECT_EQ(handler->GetMappedEvent(Press(C::LeftMouseButton, C::ShiftKey | C::ControlKey)), "Up");
  EXPECT_EQ(handler->GetMappedEvent(Press(C::MiddleMouseButton)), "LeftClick");
  // SetEventConfig replaces where AddEventConfig adds: the middle press, mapped a moment ago, now
  // gives an empty name.
  ASSERT_TRUE(handler->SetEventConfig("Upper.xml", Dissection()));
  EXPECT_EQ(handler->GetMappedEvent(Press(C::MiddleMouseButton)), "");
}

TEST_F(InteractionFramework, SphereMachineWalksItsStates)
{
  auto interactor = RecordingInteractor::New();
  ASSERT_TRUE(interactor->LoadStateMachine("SphereInteractionsStates.xml", Dissection()));
  ASSERT_TRUE(interactor->SetEventConfig("SphereInteractionsConfig.xml", Dissection()));
  EXPECT_EQ(interactor->GetCurrentStateName(), "start");

  // The same event objects are handed in several times; the state the machine is in decides what
  // they do.
  const auto middle = Press(C::MiddleMouseButton);
  const auto right = Press(C::RightMouseButton);
  EXPECT_FALSE(interactor->HandleEvent(Move())); // no move transition in "start"
  // The right press does map to "RightClick", but "start" has no transition for it, so it is
  // reported as not handled.
  EXPECT_FALSE(interactor->HandleEvent(right));
  EXPECT_TRUE(interactor->HandleEvent(middle));
  EXPECT_EQ(interactor->GetCurrentStateName(), "radius");
  EXPECT_TRUE(interactor->HandleEvent(Move()));
  EXPECT_TRUE(interactor->HandleEvent(right)); // abort: back to the centre
  EXPECT_EQ(interactor->GetCurrentStateName(), "start");
  // Runs the full path after the abort. Moves keep the state, and a middle press advances it, from
  // "start" to "final" in four presses.
  const std::pair<vorn::InteractionEvent::Pointer, const char *> walk[] = {
    {middle, "radius"}, {Move(), "radius"}, {middle, "start2"}, {middle, "radius2"}, {Move(), "radius2"}, {middle, "final"}};
  for (const auto &[event, state] : walk)
  {
    EXPECT_TRUE(interactor->HandleEvent(event)) << state;
    EXPECT_EQ(interactor->GetCurrentStateName(), state);
  }
  // The first three entries come from the aborted attempt, the other six from the walk, one action
  // per handled event. The two ignored events at the beginning leave no entry.
  const std::vector<std::string> expected{
    "addCenter", "changeRadius", "abortCreation", "addCenter", "changeRadius", "endCreationStart",
    "addCenter", "changeRadius", "endCreationStart"};
  EXPECT_EQ(interactor->calls, expected);

  // "final" has no transitions: every event is ignored.
  for (const auto &event : {middle, right, Move(), Move(C::MiddleMouseButton)})
    EXPECT_FALSE(interactor->HandleEvent(event));
  EXPECT_EQ(interactor->GetCurrentStateName(), "final");

  // The reset is needed for the next check to mean anything: "final" ignores events anyway,
  // whereas in "start" a middle press would fire if interaction were enabled.
  interactor->ResetToStartState();
  interactor->EnableInteraction(false);
  EXPECT_FALSE(interactor->HandleEvent(middle));
  EXPECT_EQ(interactor->GetCurrentStateName(), "start");
}

TEST_F(InteractionFramework, ConditionsGateAndActionsRunInDocumentOrder)
{
  // The first two transitions of "a" wait for the same event, so document order decides between
  // them. The first one mixes conditions with actions, and its action names are not in
  // alphabetical or numerical order, so the recorded order can only come from the document.
  us::ModuleResourceRegistration machine(
    "VornFiberDissection",
    "Interactions/Ordered.xml",
    std::string(R"(<statemachine NAME="Ordered">
      <state name="a" startstate="true">
        <transition event_class="InteractionPositionEvent" event_variant="Go" target="b">
          <condition name="holds"/>
          <action name="third"/><action name="first"/>
          <condition name="holds"/>
          <action name="second"/>
        </transition>
        <transition event_class="InteractionPositionEvent" event_variant="Go" target="c">
          <action name="missingAction"/><action name="first"/>
        </transition>
        <transition event_class="MouseMoveEvent" event_variant="Hover" target="a">
          <condition name="missingCondition"/><action name="first"/>
        </transition>
      </state>
      <state name="b"/>
      <state name="c"/>
    </statemachine>)"));
  // Gives "Go" to a left press and "Hover" to a move without button, the two variant names the
  // machine above uses.
  us::ModuleResourceRegistration config(
    "VornFiberDissection",
    "Interactions/OrderedConfig.xml",
    std::string(R"(<config>
      <event_variant class="MousePressEvent" name="Go"><attribute name="EventButton" value="LeftMouseButton"/></event_variant>
      <event_variant class="MouseMoveEvent" name="Hover"/>
    </config>)"));

  auto interactor = RecordingInteractor::New();
  {
    vorn::testing::CapturingLogBackend log;
    ASSERT_TRUE(interactor->LoadStateMachine("Ordered.xml", Dissection()));
    // Both unknown names are reported while loading, before any event arrives, and loading still
    // succeeds.
    ASSERT_EQ(Count(log, vorn::Warn), 2); // one for the action, one for the condition
    ASSERT_TRUE(interactor->SetEventConfig("OrderedConfig.xml", Dissection()));
  }

  // A condition without function counts as false.
  EXPECT_FALSE(interactor->HandleEvent(Move()));
  EXPECT_TRUE(interactor->calls.empty());

  // A false condition blocks its transition; the next one fires and the
  // action without function is skipped. A press fires an
  // "InteractionPositionEvent" transition.
  interactor->conditionResult = false;
  EXPECT_TRUE(interactor->HandleEvent(Press(C::LeftMouseButton)));
  EXPECT_EQ(interactor->GetCurrentStateName(), "c");
  // Just one "?", although the blocked transition has two conditions: the first false answer ends
  // the evaluation. "first" then comes from the second transition, after its "missingAction" was
  // passed over.
  EXPECT_EQ(interactor->calls, (std::vector<std::string>{"?", "first"}));

  interactor->calls.clear();
  // State "c" has no transitions, so without the reset the next press would be ignored.
  interactor->ResetToStartState();
  interactor->conditionResult = true;
  EXPECT_TRUE(interactor->HandleEvent(Press(C::LeftMouseButton)));
  EXPECT_EQ(interactor->GetCurrentStateName(), "b");
  // Both conditions are asked before any action runs, although the second stands behind two
  // actions in the document. The actions then follow in document order.
  EXPECT_EQ(interactor->calls, (std::vector<std::string>{"?", "?", "third", "first", "second"}));
}

TEST(DataInteractorSlot, ANodeHoldsOneInteractorAndUnbindingClearsIt)
{
  auto node = vorn::DataNode::New();
  auto other = vorn::DataNode::New();
  auto first = RecordingInteractor::New();
  auto second = RecordingInteractor::New();
  // Observes the object without holding a reference, so the check below can tell whether the node
  // alone keeps it.
  RecordingInteractor *firstRaw = first;

  first->SetDataNode(node);
  EXPECT_EQ(first->GetDataNode(), node.GetPointer());
  EXPECT_EQ(node->GetDataInteractor(), first.GetPointer());
  EXPECT_EQ(first->nodeChanges, 1);

  // The node keeps its interactor alive.
  first = nullptr;
  EXPECT_EQ(node->GetDataInteractor(), firstRaw);

  // Binding another interactor replaces and unbinds the first.
  first = firstRaw;
  second->SetDataNode(node);
  EXPECT_EQ(node->GetDataInteractor(), second.GetPointer());
  EXPECT_EQ(first->GetDataNode(), nullptr);
  // One call for the binding and one for the unbinding caused by the other interactor.
  EXPECT_EQ(first->nodeChanges, 2);

  // Moving to another node frees the first node's slot; a null node unbinds.
  second->SetDataNode(other);
  EXPECT_EQ(node->GetDataInteractor(), nullptr);
  EXPECT_EQ(other->GetDataInteractor(), second.GetPointer());
  second->SetDataNode(nullptr);
  EXPECT_EQ(other->GetDataInteractor(), nullptr);
  EXPECT_EQ(second->GetDataNode(), nullptr);

  // A node that goes leaves its interactor without node.
  second->SetDataNode(other);
  // Drops the last reference to the node while the interactor is still bound to it: the
  // interactor's link to its node does not keep that node alive.
  other = nullptr;
  EXPECT_EQ(second->GetDataNode(), nullptr);

  // Layer of the node, 0 without.
  second->SetDataNode(node);
  // The node is bound but has no "layer" property yet, which gives 0 too. The later check shows
  // that the value is read on request and not stored when binding.
  EXPECT_EQ(second->GetLayer(), 0);
  node->SetIntProperty("layer", 7);
  EXPECT_EQ(second->GetLayer(), 7);
}

TEST_F(InteractionFramework, AnActionMayRebindItsInteractor)
{
  // "first" stands after "switch" in the same transition, so it can only be recorded if the
  // remaining actions still run once the node has changed.
  us::ModuleResourceRegistration machine(
    "VornFiberDissection",
    "Interactions/Switch.xml",
    std::string(R"(<statemachine NAME="Switch"><state name="a" startstate="true">
      <transition event_class="MouseMoveEvent" event_variant="CheckSelected" target="a">
        <action name="switch"/><action name="first"/>
      </transition></state></statemachine>)"));
  auto interactor = RecordingInteractor::New();
  ASSERT_TRUE(interactor->LoadStateMachine("Switch.xml", Dissection()));
  // Borrowed for its "CheckSelected" variant, which a move without button or modifiers matches.
  ASSERT_TRUE(interactor->SetEventConfig("Streamline3DConfig.xml", Dissection()));
  auto from = vorn::DataNode::New();
  auto to = vorn::DataNode::New();
  interactor->SetDataNode(from);
  interactor->switchTo = to;
  RecordingInteractor *raw = interactor;
  // From here on the rebinding makes `from` give up its reference in the middle of HandleEvent.
  // The interactor has to survive that moment, and `raw` is valid afterwards because `to` holds
  // it.
  interactor = nullptr; // only the node holds it now
  EXPECT_TRUE(raw->HandleEvent(Move(), from));
  EXPECT_EQ(to->GetDataInteractor(), raw);
  EXPECT_EQ(from->GetDataInteractor(), nullptr);
  EXPECT_EQ(raw->calls, (std::vector<std::string>{"first"}));
}
