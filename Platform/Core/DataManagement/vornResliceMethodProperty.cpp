/*
 * Registers the four slice modes under ids 0 to 3 before either constructor picks a value, so the
 * id to select is already known; id 0 is both the default and the fallback.
 */
#include "vornResliceMethodProperty.h"

vorn::ResliceMethodProperty::ResliceMethodProperty()
{
  this->AddThickSliceTypes();
  this->SetValue(IdType(0));
}

vorn::ResliceMethodProperty::ResliceMethodProperty(const IdType &value)
{
  this->AddThickSliceTypes();
  if (!this->SetValue(value))
    this->SetValue(IdType(0));
}

void vorn::ResliceMethodProperty::AddThickSliceTypes()
{
  this->AddEnum("disabled", 0);
  this->AddEnum("mip", 1);
  this->AddEnum("sum", 2);
  this->AddEnum("weighted", 3);
}
