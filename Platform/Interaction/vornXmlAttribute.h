#ifndef vornXmlAttribute_h
#define vornXmlAttribute_h

#include <tinyxml2.h>

#include <string>

namespace vorn
{
  /** The value of attribute name of element, empty where it has none. */
  inline std::string XmlAttribute(const tinyxml2::XMLElement *element, const std::string &name)
  {
    const char *value = element->Attribute(name.c_str());
    return value ? value : "";
  }
} // namespace vorn

#endif
