#ifndef vornStateMachineTransition_h
#define vornStateMachineTransition_h

#include "vornStateMachineAction.h"
#include "vornStateMachineCondition.h"

#include <string>
#include <vector>

namespace vorn
{
  class StateMachineState;

  /** A way out of a state: taken by an event of the class (or a class derived
   *  from it) that maps to the variant, when every condition holds; runs the
   *  actions in order, then enters the target. */
  class StateMachineTransition
  {
  public:
    StateMachineTransition(std::string eventClass, std::string eventVariant, std::string targetName)
      : m_EventClass(std::move(eventClass)), m_EventVariant(std::move(eventVariant)), m_TargetName(std::move(targetName))
    {
    }

    const std::string &GetEventClass() const { return m_EventClass; }
    const std::string &GetEventVariant() const { return m_EventVariant; }
    const std::string &GetTargetName() const { return m_TargetName; }

    /** The target state, owned by the machine that holds the transition. */
    StateMachineState *GetTarget() const { return m_Target; }
    void SetTarget(StateMachineState *target) { m_Target = target; }

    std::vector<StateMachineCondition> &GetConditions() { return m_Conditions; }
    const std::vector<StateMachineCondition> &GetConditions() const { return m_Conditions; }
    std::vector<StateMachineAction> &GetActions() { return m_Actions; }
    const std::vector<StateMachineAction> &GetActions() const { return m_Actions; }

  private:
    std::string m_EventClass;
    std::string m_EventVariant;
    std::string m_TargetName;
    StateMachineState *m_Target = nullptr;
    std::vector<StateMachineCondition> m_Conditions;
    std::vector<StateMachineAction> m_Actions;
  };
} // namespace vorn

#endif
