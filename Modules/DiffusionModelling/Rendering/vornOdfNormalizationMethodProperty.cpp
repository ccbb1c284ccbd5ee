/*
 * Fills the table of normalisation ids and names, then selects a value. The table must be filled
 * before SetValue, which accepts known entries.
 */
#include "vornOdfNormalizationMethodProperty.h"

vorn::OdfNormalizationMethodProperty::OdfNormalizationMethodProperty()
{
  this->AddEnumerationTypes();
  this->SetNormalizationToMax();
}

vorn::OdfNormalizationMethodProperty::OdfNormalizationMethodProperty(const IdType &value)
{
  this->AddEnumerationTypes();
  // An unknown value falls back to Min-Max here, not to the Maximum of the default constructor.
  if (!this->SetValue(value))
    this->SetValue(IdType(0));
}

vorn::OdfNormalizationMethodProperty::OdfNormalizationMethodProperty(const std::string &value)
{
  this->AddEnumerationTypes();
  if (!this->SetValue(value))
    this->SetValue(IdType(0));
}

void vorn::OdfNormalizationMethodProperty::AddEnumerationTypes()
{
  this->AddEnum("Min-Max", 0);
  this->AddEnum("Maximum", 1);
  this->AddEnum("None", 2);
  this->AddEnum("Global Maximum", 3);
}
