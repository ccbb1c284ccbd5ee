/*
 * Rebuilds the normalisation property from its scene element and registers the serializer.
 */
#include "vornOdfNormalizationMethodPropertySerializer.h"

#include "vornOdfNormalizationMethodProperty.h"
#include "vornSerializerMacros.h"

#include <tinyxml2.h>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(OdfNormalizationMethodPropertySerializer)
}

vorn::BaseProperty::Pointer vorn::OdfNormalizationMethodPropertySerializer::Deserialize(const tinyxml2::XMLElement *element)
{
  if (element == nullptr)
    return nullptr;
  auto property = OdfNormalizationMethodProperty::New();
  // Without the attribute, New() leaves Maximum selected, whereas the string constructor would
  // turn an unknown name into Min-Max.
  if (const char *value = element->Attribute("value"))
    property->SetValue(std::string(value));
  return property.GetPointer();
}
