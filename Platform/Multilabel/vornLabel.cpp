/*
 * Setters of a label mark it as modified: value and name only when they really change, a property
 * on every accepted call.
 */
#include "vornLabel.h"

vorn::Label::Label() : m_Properties(PropertyList::New()) {}

vorn::Label::~Label() = default;

void vorn::Label::SetValue(PixelType value)
{
  if (m_Value == value)
    return;
  m_Value = value;
  this->Modified();
}

void vorn::Label::SetName(const std::string &name)
{
  if (m_Name == name)
    return;
  m_Name = name;
  this->Modified();
}

bool vorn::Label::SetProperty(const std::string &key,
                              BaseProperty *property,
                              const std::string &contextName,
                              bool /*fallBackOnDefaultContext*/)
{
  // Tested first, so a refused call changes neither the list nor the modification time.
  if (!contextName.empty())
    return false;
  m_Properties->SetProperty(key, property);
  this->Modified();
  return true;
}
