#ifndef vornEventStateMachine_h
#define vornEventStateMachine_h

#include "vornInteractionEventHandler.h"
#include "vornMessage.h"
#include "vornStateMachineContainer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vorn
{
  class DataNode;
  class InteractionEvent;
  class StateMachineAction;

  /** An event handler driven by a state machine. Subclasses bind the action
   *  and condition names of their machine to member functions in
   *  ConnectActionsAndFunctions, which loading a machine calls.
   *
   *  An event fires the first transition of the current state whose variant
   *  is the event's variant, whose event class is the event's class or one of
   *  its bases, and whose conditions all hold; its actions run in order, then
   *  the machine enters the target state. An action name without function
   *  is skipped and a condition name without function counts as false (each
   *  reported once, when the machine is loaded). */
  class EventStateMachine : public InteractionEventHandler
  {
  public:
    vornClassMacro(EventStateMachine, InteractionEventHandler);

    using ActionFunctionDelegate = MessageAbstractDelegate2<StateMachineAction *, InteractionEvent *, void>;
    using ConditionFunctionDelegate = MessageAbstractDelegate1<const InteractionEvent *, bool>;
    using ActionFunction = std::function<void(StateMachineAction *, InteractionEvent *)>;
    using ConditionFunction = std::function<bool(const InteractionEvent *)>;

    /** Loads "Interactions/" + file of the module (null: the interaction
     *  library's own), enters its start state and calls
     *  ConnectActionsAndFunctions. A missing resource or a malformed machine
     *  logs one error naming module and file, returns false and keeps the
     *  machine loaded before. */
    bool LoadStateMachine(const std::string &file, const us::Module *module = nullptr);

    /** Offers the event to the machine; true when it fired a transition.
     *  Nothing fires while interaction is off or before a machine is loaded. */
    bool HandleEvent(InteractionEvent *event, DataNode *dataNode = nullptr);

    /** The on/off switch of event handling; on after construction. */
    void EnableInteraction(bool enable) { m_InteractionEnabled = enable; }
    bool IsInteractionEnabled() const { return m_InteractionEnabled; }

    /** The machine's NAME and the current state's name (empty before loading). */
    std::string GetStateMachineName() const;
    std::string GetCurrentStateName() const;
    /** Back to the start state of the loaded machine. */
    void ResetToStartState();

  protected:
    EventStateMachine();
    ~EventStateMachine() override;

    /** Binds the machine's names; called by LoadStateMachine. */
    virtual void ConnectActionsAndFunctions();

    /** The machine keeps a copy of the delegate. */
    void AddActionFunction(const std::string &name, const ActionFunctionDelegate &delegate);
    void AddConditionFunction(const std::string &name, const ConditionFunctionDelegate &delegate);
    void AddActionFunction(const std::string &name, ActionFunction function);
    void AddConditionFunction(const std::string &name, ConditionFunction function);

  private:
    std::shared_ptr<StateMachineContainer> m_StateMachine;
    StateMachineState *m_CurrentState = nullptr;
    std::map<std::string, ActionFunction> m_Actions;
    std::map<std::string, ConditionFunction> m_Conditions;
    bool m_InteractionEnabled = true;
  };
} // namespace vorn

#endif
