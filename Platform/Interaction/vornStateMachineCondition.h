#ifndef vornStateMachineCondition_h
#define vornStateMachineCondition_h

#include <string>

namespace vorn
{
  /** A condition of a transition: the name its interactor bound a test to. */
  class StateMachineCondition
  {
  public:
    explicit StateMachineCondition(std::string name) : m_Name(std::move(name)) {}
    const std::string &GetConditionName() const { return m_Name; }

  private:
    std::string m_Name;
  };
} // namespace vorn

#endif
