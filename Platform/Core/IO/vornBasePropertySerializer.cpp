/*
 * Holds the property to be written and supplies null results for both directions, so a subclass
 * overrides just the conversions it supports. Setting the same property again does not call
 * Modified().
 */
#include "vornBasePropertySerializer.h"

vorn::BasePropertySerializer::BasePropertySerializer() = default;

vorn::BasePropertySerializer::~BasePropertySerializer() = default;

void vorn::BasePropertySerializer::SetProperty(const BaseProperty *property)
{
  if (m_Property.GetPointer() == property)
    return;
  m_Property = property;
  this->Modified();
}

tinyxml2::XMLElement *vorn::BasePropertySerializer::Serialize(tinyxml2::XMLDocument &)
{
  return nullptr;
}

vorn::BaseProperty::Pointer vorn::BasePropertySerializer::Deserialize(const tinyxml2::XMLElement *)
{
  return nullptr;
}
