/*
 * Writes a b-value map into a scene as one "entry" element per b-value and rebuilds the property
 * from such entries. The b-value goes into the attribute "key" and the volume indices into a
 * comma-separated "value", so both directions must agree on these names and on the separator.
 * Reading throws on a missing attribute but is lenient about the numbers inside.
 */
#include "vornBValueMapPropertySerializer.h"

#include "vornBValueMapProperty.h"
#include "vornException.h"
#include "vornSerializerMacros.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <string>

namespace vorn
{
  VORN_REGISTER_SERIALIZER(BValueMapPropertySerializer)
}

tinyxml2::XMLElement *vorn::BValueMapPropertySerializer::Serialize(tinyxml2::XMLDocument &document)
{
  const auto *property = dynamic_cast<const BValueMapProperty *>(GetProperty());
  if (property == nullptr || property->GetBValueMap().empty())
    return nullptr;
  tinyxml2::XMLElement *root = document.NewElement("bvaluemap");
  for (const auto &entry : property->GetBValueMap())
  {
    tinyxml2::XMLElement *child = document.NewElement("entry");
    child->SetAttribute("key", std::to_string(entry.first).c_str());
    std::string indices;
    // A comma follows the last index too: volumes 0 and 5 give "0,5,".
    for (unsigned int index : entry.second)
      indices += std::to_string(index) + ",";
    child->SetAttribute("value", indices.c_str());
    root->InsertEndChild(child);
  }
  return root;
}

vorn::BaseProperty::Pointer vorn::BValueMapPropertySerializer::Deserialize(const tinyxml2::XMLElement *element)
{
  if (element == nullptr)
    return nullptr;
  BValueMapType map;
  for (const tinyxml2::XMLElement *entry = element->FirstChildElement("entry"); entry != nullptr;
       entry = entry->NextSiblingElement("entry"))
  {
    const char *key = entry->Attribute("key");
    const char *value = entry->Attribute("value");
    if (key == nullptr || value == nullptr)
      vornThrow() << "bvaluemap entry without \"key\" or \"value\"";
    // strtol as stored scenes expect: a piece without digits is 0.
    std::vector<unsigned int> indices;
    const std::string text = value;
    std::size_t start = 0;
    // The trailing comma adds no index: for "0,5," start reaches 4, the text's length, after the
    // 5, and the loop ends. An empty piece between two commas does count, as 0.
    while (start < text.size())
    {
      const std::size_t comma = text.find(',', start);
      const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      indices.push_back(static_cast<unsigned int>(static_cast<int>(std::strtol(piece.c_str(), nullptr, 10))));
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
    // Of two entries with the same key, the later one replaces the earlier.
    map[static_cast<unsigned int>(static_cast<int>(std::strtol(key, nullptr, 10)))] = indices;
  }
  return BValueMapProperty::New(map).GetPointer();
}
