#ifndef vornStateMachineState_h
#define vornStateMachineState_h

#include "vornStateMachineTransition.h"

#include <string>
#include <vector>

namespace vorn
{
  /** A state and its transitions in document order. A state without
   *  transitions ignores every event. */
  class StateMachineState
  {
  public:
    explicit StateMachineState(std::string name) : m_Name(std::move(name)) {}

    const std::string &GetName() const { return m_Name; }
    std::vector<StateMachineTransition> &GetTransitions() { return m_Transitions; }
    const std::vector<StateMachineTransition> &GetTransitions() const { return m_Transitions; }

  private:
    std::string m_Name;
    std::vector<StateMachineTransition> m_Transitions;
  };
} // namespace vorn

#endif
