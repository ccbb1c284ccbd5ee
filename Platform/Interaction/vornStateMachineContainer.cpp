/*
 * Builds a state machine from XML text in two passes: the first creates the states with their
 * transitions, the second turns each target name into a pointer to a state. The first error found
 * ends the reading with a message and a null result, so a caller never gets a half-built machine.
 */
#include "vornStateMachineContainer.h"

#include "vornXmlAttribute.h"

#include <tinyxml2.h>

std::shared_ptr<vorn::StateMachineContainer> vorn::StateMachineContainer::ReadXml(const std::string &text,
                                                                                  std::string &error)
{
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
  {
    error = std::string("malformed XML: ") + (document.ErrorStr() ? document.ErrorStr() : "");
    return nullptr;
  }
  const tinyxml2::XMLElement *root = document.RootElement();
  if (!root || std::string("statemachine") != root->Name())
  {
    error = "no <statemachine> element";
    return nullptr;
  }
  auto machine = std::make_shared<StateMachineContainer>();
  machine->m_Name = XmlAttribute(root, "NAME");
  for (const tinyxml2::XMLElement *stateElement = root->FirstChildElement("state"); stateElement;
       stateElement = stateElement->NextSiblingElement("state"))
  {
    const std::string name = XmlAttribute(stateElement, "name");
    // GetState sees only the states read so far, so a match here means that the name occurred
    // earlier in the document.
    if (name.empty() || machine->GetState(name))
    {
      error = name.empty() ? "a state without name" : "state \"" + name + "\" defined twice";
      return nullptr;
    }
    // Each state is allocated on its own, so growing the vector does not move it and the start
    // state pointer stays valid.
    machine->m_States.push_back(std::make_unique<StateMachineState>(name));
    StateMachineState *state = machine->m_States.back().get();
    // Only the exact text "true" marks the start state; "TRUE" or "1" does not.
    if (XmlAttribute(stateElement, "startstate") == "true")
    {
      if (machine->m_StartState)
      {
        error = "more than one start state";
        return nullptr;
      }
      machine->m_StartState = state;
    }
    for (const tinyxml2::XMLElement *element = stateElement->FirstChildElement("transition"); element;
         element = element->NextSiblingElement("transition"))
    {
      StateMachineTransition transition(
        XmlAttribute(element, "event_class"), XmlAttribute(element, "event_variant"), XmlAttribute(element, "target"));
      // Conditions and actions each keep their document order; child elements of other kinds are
      // ignored.
      for (const tinyxml2::XMLElement *child = element->FirstChildElement(); child;
           child = child->NextSiblingElement())
      {
        const std::string kind = child->Name();
        if (kind == "condition")
          transition.GetConditions().emplace_back(XmlAttribute(child, "name"));
        else if (kind == "action")
          transition.GetActions().emplace_back(XmlAttribute(child, "name"));
      }
      state->GetTransitions().push_back(std::move(transition));
    }
  }
  if (!machine->m_StartState)
  {
    error = "no start state";
    return nullptr;
  }
  // Targets are resolved only now because a transition may lead to a state defined further down.
  // An empty target is refused too, since no state has an empty name.
  for (const auto &state : machine->m_States)
  {
    for (StateMachineTransition &transition : state->GetTransitions())
    {
      StateMachineState *target = machine->GetState(transition.GetTargetName());
      if (!target)
      {
        error = "state \"" + state->GetName() + "\" has a transition to the unknown state \"" +
                transition.GetTargetName() + "\"";
        return nullptr;
      }
      transition.SetTarget(target);
    }
  }
  return machine;
}

vorn::StateMachineState *vorn::StateMachineContainer::GetState(const std::string &name) const
{
  // A linear search by exact, case-sensitive name; the container keeps ownership of the state
  // returned.
  for (const auto &state : m_States)
  {
    if (state->GetName() == name)
      return state.get();
  }
  return nullptr;
}
