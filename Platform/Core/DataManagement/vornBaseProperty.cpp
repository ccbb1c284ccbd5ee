/*
 * Checks that two properties have exactly the same class before leaving comparison or assignment
 * to the subclass's IsEqual and Assign.
 */
#include "vornBaseProperty.h"

#include <typeinfo>

vorn::BaseProperty::BaseProperty() = default;

vorn::BaseProperty::BaseProperty(const BaseProperty &) : itk::Object() {}

vorn::BaseProperty::~BaseProperty() = default;

std::string vorn::BaseProperty::GetValueAsString() const
{
  return "n/a";
}

bool vorn::BaseProperty::ToJSON(nlohmann::json &) const
{
  return false;
}

bool vorn::BaseProperty::FromJSON(const nlohmann::json &)
{
  return false;
}

bool vorn::BaseProperty::operator==(const BaseProperty &other) const
{
  // typeid compares run-time classes, so a derived property never equals one of its base class.
  return typeid(*this) == typeid(other) && this->IsEqual(other);
}

bool vorn::BaseProperty::AssignProperty(const BaseProperty &other)
{
  if (typeid(*this) != typeid(other))
    return false;
  // Self-assignment skips Assign but still returns true.
  if (this != &other && this->Assign(other))
    this->Modified();
  return true;
}
