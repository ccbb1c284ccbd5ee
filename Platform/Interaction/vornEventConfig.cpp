/*
 * Translates an event's class, buttons and modifiers into the variant name that state machines
 * refer to. ReadXml fills an ordered list from XML, Append extends it, and GetMappedEvent searches
 * it from the front, so earlier entries win. Malformed XML or a wrong root rejects the whole
 * document, while an unreadable attribute disables just its own variant.
 */
#include "vornEventConfig.h"

#include "vornInteractionEvent.h"
#include "vornLog.h"

#include "vornXmlAttribute.h"

#include <tinyxml2.h>

bool vorn::EventConfig::ReadXml(const std::string &text, const std::string &source, std::string &error)
{
  using C = InteractionEventConst;
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
  {
    error = std::string("malformed XML: ") + (document.ErrorStr() ? document.ErrorStr() : "");
    return false;
  }
  const tinyxml2::XMLElement *root = document.RootElement();
  if (!root || C::xmlTagConfigRoot() != root->Name())
  {
    error = "no <" + C::xmlTagConfigRoot() + "> element";
    return false;
  }
  std::vector<Variant> variants;
  for (const tinyxml2::XMLElement *element = root->FirstChildElement(C::xmlTagEventVariant().c_str()); element;
       element = element->NextSiblingElement(C::xmlTagEventVariant().c_str()))
  {
    Variant variant;
    variant.eventClass = XmlAttribute(element, C::xmlParameterEventClass());
    variant.name = XmlAttribute(element, C::xmlParameterName());
    // Stops at the first unreadable attribute, which limits a variant to one warning.
    for (const tinyxml2::XMLElement *attribute = element->FirstChildElement(C::xmlTagAttribute().c_str());
         attribute && variant.enabled;
         attribute = attribute->NextSiblingElement(C::xmlTagAttribute().c_str()))
    {
      const std::string name = XmlAttribute(attribute, C::xmlParameterName());
      const std::string value = XmlAttribute(attribute, C::xmlParameterValue());
      // Stays false for an unrecognised attribute name as well as for a bad value. A repeated
      // attribute overwrites the earlier one, since the list decoders assign their result.
      bool known = false;
      if (name == C::xmlEventPropertyEventButton())
        known = C::ButtonsFromList(value, variant.buttons);
      else if (name == C::xmlEventPropertyModifier())
        known = C::ModifiersFromList(value, variant.modifiers);
      if (!known)
      {
        variant.enabled = false;
        VORN_WARN << "Event variant \"" << variant.name << "\" of " << source << " is disabled: unknown " << name
                  << " \"" << value << "\"";
      }
    }
    variants.push_back(variant);
  }
  // A successful read replaces the variants held before; Append is the way to add to them.
  m_Variants = std::move(variants);
  return true;
}

void vorn::EventConfig::Append(const EventConfig &other)
{
  m_Variants.insert(m_Variants.end(), other.m_Variants.begin(), other.m_Variants.end());
}

std::string vorn::EventConfig::GetMappedEvent(const InteractionEvent *event) const
{
  if (!event)
    return std::string();
  // The exact class counts here: a variant for a base class does not match derived events, unlike
  // in InteractionEvent::IsOfClass.
  const std::string eventClass = event->GetNameOfClass();
  const int buttons = event->GetRelevantButtons();
  const int modifiers = event->GetModifiers();
  for (const Variant &variant : m_Variants)
  {
    // Equality, not a bit test: a variant for shift does not match while shift and alt are both
    // held.
    if (variant.enabled && variant.eventClass == eventClass && variant.buttons == buttons &&
        variant.modifiers == modifiers)
      return variant.name;
  }
  return std::string();
}
