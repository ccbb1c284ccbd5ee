#ifndef vornStateMachineContainer_h
#define vornStateMachineContainer_h

#include "vornStateMachineState.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn
{
  /** A state machine read from its XML document:
   *
   *    <statemachine NAME="...">
   *      <state name="start" startstate="true">
   *        <transition event_class="MousePressEvent" event_variant="Click" target="next">
   *          <condition name="isOver"/>
   *          <action name="select"/>
   *        </transition>
   *      </state>
   *    </statemachine>
   *
   *  Exactly one state is the start state; every target names a state. The
   *  states do not move once read, so pointers to them stay valid as long as
   *  the container. */
  class StateMachineContainer
  {
  public:
    /** Reads the document; on error returns null and sets `error`. */
    static std::shared_ptr<StateMachineContainer> ReadXml(const std::string &text, std::string &error);

    const std::string &GetName() const { return m_Name; }
    StateMachineState *GetStartState() const { return m_StartState; }
    StateMachineState *GetState(const std::string &name) const;
    const std::vector<std::unique_ptr<StateMachineState>> &GetStates() const { return m_States; }

  private:
    std::string m_Name;
    std::vector<std::unique_ptr<StateMachineState>> m_States;
    StateMachineState *m_StartState = nullptr;
  };
} // namespace vorn

#endif
