/*
 * Collects the steps of a DICOM tag path and turns single tags and whole paths into dotted
 * property names. Both kinds of name use the same hexadecimal helper, so a path of one plain
 * element gets the same name as the tag itself.
 */
#include "vornDICOMTagPath.h"

#include <cstdio>

namespace
{
  std::string Hex4(unsigned int value)
  {
    char text[8];
    // The mask limits the value to four digits, so 0x10008 gives "0008" and the text fits the
    // buffer.
    std::snprintf(text, sizeof(text), "%04X", value & 0xFFFFu);
    return text;
  }
} // namespace

vorn::DICOMTagPath &vorn::DICOMTagPath::AddElement(std::uint16_t group, std::uint16_t element)
{
  m_Nodes.push_back({group, element, false});
  return *this;
}

vorn::DICOMTagPath &vorn::DICOMTagPath::AddAnySelection(std::uint16_t group, std::uint16_t element)
{
  m_Nodes.push_back({group, element, true});
  return *this;
}

std::string vorn::GeneratePropertyNameForDICOMTag(unsigned int group, unsigned int element)
{
  return "DICOM." + Hex4(group) + "." + Hex4(element);
}

std::string vorn::DICOMTagPathToPropertyName(const DICOMTagPath &path)
{
  if (path.IsEmpty())
    return std::string();
  std::string name = "DICOM";
  for (const DICOMTagPath::Node &node : path.GetNodes())
  {
    name += "." + Hex4(node.group) + "." + Hex4(node.element);
    if (node.anyItem)
      name += ".[*]";
  }
  return name;
}
