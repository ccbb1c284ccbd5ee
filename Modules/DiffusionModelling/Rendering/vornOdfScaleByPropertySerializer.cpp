/*
 * Rebuilds the scaling property from its scene element and registers the serializer.
 */
#include "vornOdfScaleByPropertySerializer.h"

#include "vornOdfScaleByProperty.h"
#include "vornSerializerMacros.h"

#include <tinyxml2.h>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(OdfScaleByPropertySerializer)
}

vorn::BaseProperty::Pointer vorn::OdfScaleByPropertySerializer::Deserialize(const tinyxml2::XMLElement *element)
{
  if (element == nullptr)
    return nullptr;
  auto property = OdfScaleByProperty::New();
  // A missing attribute leaves the property at None, the choice of its default constructor.
  if (const char *value = element->Attribute("value"))
    property->SetValue(std::string(value));
  return property.GetPointer();
}
