/*
 * Writes an enumeration property as an enum element carrying its value as text.
 */
#include "vornEnumerationPropertySerializer.h"

#include "vornEnumerationProperty.h"

#include <tinyxml2.h>

vorn::EnumerationPropertySerializer::EnumerationPropertySerializer() = default;

vorn::EnumerationPropertySerializer::~EnumerationPropertySerializer() = default;

tinyxml2::XMLElement *vorn::EnumerationPropertySerializer::Serialize(tinyxml2::XMLDocument &document)
{
  const auto *property = dynamic_cast<const EnumerationProperty *>(GetProperty());
  // A null property fails the cast too and ends here.
  if (property == nullptr)
    return nullptr;
  // The document owns this element, which is not yet linked into its tree.
  tinyxml2::XMLElement *element = document.NewElement("enum");
  element->SetAttribute("value", property->GetValueAsString().c_str());
  return element;
}
