#ifndef vornStateMachineAction_h
#define vornStateMachineAction_h

#include <string>

namespace vorn
{
  /** An action of a transition: the name its interactor bound a function to. */
  class StateMachineAction
  {
  public:
    explicit StateMachineAction(std::string name) : m_Name(std::move(name)) {}
    const std::string &GetActionName() const { return m_Name; }

  private:
    std::string m_Name;
  };
} // namespace vorn

#endif
