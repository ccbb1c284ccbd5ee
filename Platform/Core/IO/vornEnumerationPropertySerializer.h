#ifndef vornEnumerationPropertySerializer_h
#define vornEnumerationPropertySerializer_h

#include "vornBasePropertySerializer.h"

namespace vorn
{
  /** The scene element of an enumeration: <enum value="selected name"/>.
   *  Enumerations with their own class derive their serializer from this one
   *  and create a property of their class in Deserialize; this base reads
   *  nothing back (it does not know the entries). */
  class EnumerationPropertySerializer : public BasePropertySerializer
  {
  public:
    vornClassMacro(EnumerationPropertySerializer, BasePropertySerializer);

    /** Null when the property is no enumeration. */
    tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document) override;

  protected:
    EnumerationPropertySerializer();
    ~EnumerationPropertySerializer() override;
  };
} // namespace vorn

#endif
