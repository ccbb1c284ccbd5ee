/*
 * Fills the table of glyph scaling modes, then selects one. The ids are the case labels in the
 * slice mapper's GlyphMethod, so both must change together.
 */
#include "vornOdfScaleByProperty.h"

vorn::OdfScaleByProperty::OdfScaleByProperty()
{
  this->AddEnumerationTypes();
  this->SetScaleByNothing();
}

vorn::OdfScaleByProperty::OdfScaleByProperty(const IdType &value)
{
  this->AddEnumerationTypes();
  if (!this->SetValue(value))
    this->SetValue(IdType(0));
}

vorn::OdfScaleByProperty::OdfScaleByProperty(const std::string &value)
{
  this->AddEnumerationTypes();
  if (!this->SetValue(value))
    this->SetValue(IdType(0));
}

void vorn::OdfScaleByProperty::AddEnumerationTypes()
{
  this->AddEnum("None", 0);
  this->AddEnum("GFA", 1);
  this->AddEnum("Principal Curvature", 2);
}
