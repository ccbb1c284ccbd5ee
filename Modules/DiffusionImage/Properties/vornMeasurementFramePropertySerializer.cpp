/*
 * Saves a measurement frame as nine numbers in a single "entry" element and parses them back. The
 * numbers run row by row, and both loops must keep that order or the matrix comes back transposed.
 * A zero matrix yields no element at all.
 */
#include "vornMeasurementFramePropertySerializer.h"

#include "vornException.h"
#include "vornMeasurementFrameProperty.h"
#include "vornSerializerMacros.h"

#include <tinyxml2.h>

#include <locale>
#include <sstream>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(MeasurementFramePropertySerializer)
}

tinyxml2::XMLElement *vorn::MeasurementFramePropertySerializer::Serialize(tinyxml2::XMLDocument &document)
{
  // The cast also gives null for a property of another type, and then nothing is written.
  const auto *property = dynamic_cast<const MeasurementFrameProperty *>(GetProperty());
  // A default property holds the zero matrix: nothing worth saving.
  if (property == nullptr || property->GetMeasurementFrame().absolute_value_max() == 0)
    return nullptr;
  const MeasurementFrameType &m = property->GetMeasurementFrame();
  std::ostringstream text;
  text.imbue(std::locale::classic());
  // The identity becomes the rows "1 0 0", "0 1 0" and "0 0 1", each ended by a newline.
  for (unsigned int r = 0; r < 3; ++r)
    text << m(r, 0) << ' ' << m(r, 1) << ' ' << m(r, 2) << '\n';
  tinyxml2::XMLElement *root = document.NewElement("measurementframe");
  tinyxml2::XMLElement *child = document.NewElement("entry");
  child->SetAttribute("value", text.str().c_str());
  root->InsertEndChild(child);
  return root;
}

vorn::BaseProperty::Pointer vorn::MeasurementFramePropertySerializer::Deserialize(const tinyxml2::XMLElement *element)
{
  if (element == nullptr)
    return nullptr;
  // Only the first entry is read; further ones are ignored.
  const tinyxml2::XMLElement *entry = element->FirstChildElement("entry");
  if (entry == nullptr)
    vornThrow() << "measurementframe without an \"entry\"";
  const char *value = entry->Attribute("value");
  if (value == nullptr)
    vornThrow() << "measurementframe entry without \"value\"";
  std::istringstream text(value);
  text.imbue(std::locale::classic());
  MeasurementFrameType m;
  // Extraction skips any whitespace, so newlines and spaces separate numbers alike. With only
  // eight numbers the read of m(2, 2) fails and throws.
  for (unsigned int r = 0; r < 3; ++r)
    for (unsigned int c = 0; c < 3; ++c)
      if (!(text >> m(r, c)))
        vornThrow() << "measurementframe \"" << value << "\" does not hold nine numbers";
  return MeasurementFrameProperty::New(m).GetPointer();
}
