/*
 * Drives an object through a loaded state machine: events select transitions, and transitions call
 * bound functions. LoadStateMachine parses the file, enters the start state and lets the subclass
 * bind names to functions in two maps. HandleEvent turns an event into a variant name, walks the
 * current state's transitions and fires the first that fits. The current state is a raw pointer
 * into the machine, so the two must change together.
 */
#include "vornEventStateMachine.h"

#include "vornInteractionEvent.h"
#include "vornLog.h"

#include <set>

vorn::EventStateMachine::EventStateMachine() = default;

vorn::EventStateMachine::~EventStateMachine() = default;

bool vorn::EventStateMachine::LoadStateMachine(const std::string &file, const us::Module *module)
{
  std::string text;
  std::string moduleName;
  if (!ReadInteractionResource(file, module, text, moduleName))
    return false;
  std::string error;
  // Parsed into a local first, so that a failure leaves the old machine and its current state in
  // place.
  std::shared_ptr<StateMachineContainer> machine = StateMachineContainer::ReadXml(text, error);
  if (!machine)
  {
    VORN_ERROR << "Cannot read state machine " << file << " of module " << moduleName << ": " << error;
    return false;
  }
  m_StateMachine = machine;
  m_CurrentState = machine->GetStartState();
  // Binding comes before the check below, which would otherwise report names the subclass is about
  // to bind.
  this->ConnectActionsAndFunctions();

  // The prefixes keep a condition and an action of the same name apart. Inserting a known entry
  // fails, so a name used in five transitions gives one warning.
  std::set<std::string> reported;
  for (const auto &state : machine->GetStates())
  {
    for (const StateMachineTransition &transition : state->GetTransitions())
    {
      for (const StateMachineCondition &condition : transition.GetConditions())
      {
        const std::string &name = condition.GetConditionName();
        if (!m_Conditions.count(name) && reported.insert("condition " + name).second)
          VORN_WARN << "State machine " << file << " of module " << moduleName << ": no function for condition \""
                    << name << "\", it counts as false";
      }
      for (const StateMachineAction &action : transition.GetActions())
      {
        const std::string &name = action.GetActionName();
        if (!m_Actions.count(name) && reported.insert("action " + name).second)
          VORN_WARN << "State machine " << file << " of module " << moduleName << ": no function for action \""
                    << name << "\", it is skipped";
      }
    }
  }
  this->Modified();
  return true;
}

bool vorn::EventStateMachine::HandleEvent(InteractionEvent *event, DataNode *)
{
  if (!event || !m_InteractionEnabled || !m_StateMachine || !m_CurrentState)
    return false;
  const std::string variant = this->GetMappedEvent(event);
  if (variant.empty())
    return false;
  // Actions may release the last outside reference to this machine or load
  // another machine into it; both stay alive until the transition is done.
  Pointer self = this;
  std::shared_ptr<StateMachineContainer> machine = m_StateMachine;
  StateMachineState *state = m_CurrentState;
  for (StateMachineTransition &transition : state->GetTransitions())
  {
    // A transition for a base class accepts derived events, but the variant name has to be equal.
    if (transition.GetEventVariant() != variant || !event->IsOfClass(transition.GetEventClass()))
      continue;
    bool holds = true;
    for (const StateMachineCondition &condition : transition.GetConditions())
    {
      auto function = m_Conditions.find(condition.GetConditionName());
      // The first failing condition rules the transition out. No action has run by then, so the
      // next transition can still be tried.
      if (function == m_Conditions.end() || !function->second(event))
      {
        holds = false;
        break;
      }
    }
    if (!holds)
      continue;
    for (StateMachineAction &action : transition.GetActions())
    {
      auto function = m_Actions.find(action.GetActionName());
      if (function != m_Actions.end())
      {
        ActionFunction call = function->second; // the map may change during the call
        call(&action, event);
      }
    }
    // If an action loaded another machine, that machine's start state must stand, as the target
    // belongs to the old one. Otherwise the target is entered even after an action called
    // ResetToStartState.
    if (m_StateMachine == machine)
      m_CurrentState = transition.GetTarget();
    // A transition without bound actions also counts as fired, so a dispatcher stops offering the
    // event.
    return true;
  }
  return false;
}

std::string vorn::EventStateMachine::GetStateMachineName() const
{
  return m_StateMachine ? m_StateMachine->GetName() : std::string();
}

std::string vorn::EventStateMachine::GetCurrentStateName() const
{
  return m_CurrentState ? m_CurrentState->GetName() : std::string();
}

void vorn::EventStateMachine::ResetToStartState()
{
  if (m_StateMachine)
    m_CurrentState = m_StateMachine->GetStartState();
}

void vorn::EventStateMachine::ConnectActionsAndFunctions() {}

void vorn::EventStateMachine::AddActionFunction(const std::string &name, const ActionFunctionDelegate &delegate)
{
  // The clone outlives a temporary delegate. A std::function must be copyable, so its copies share
  // the clone through the shared pointer. Binding a name again replaces the earlier function.
  std::shared_ptr<ActionFunctionDelegate> copy(delegate.Clone());
  m_Actions[name] = [copy](StateMachineAction *action, InteractionEvent *event) { copy->Execute(action, event); };
}

void vorn::EventStateMachine::AddConditionFunction(const std::string &name, const ConditionFunctionDelegate &delegate)
{
  std::shared_ptr<ConditionFunctionDelegate> copy(delegate.Clone());
  m_Conditions[name] = [copy](const InteractionEvent *event) { return copy->Execute(event); };
}

void vorn::EventStateMachine::AddActionFunction(const std::string &name, ActionFunction function)
{
  m_Actions[name] = std::move(function);
}

void vorn::EventStateMachine::AddConditionFunction(const std::string &name, ConditionFunction function)
{
  m_Conditions[name] = std::move(function);
}
