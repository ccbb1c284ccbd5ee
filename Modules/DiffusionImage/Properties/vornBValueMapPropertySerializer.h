/*
 * Declares the conversion between a b-value map property and its scene element; Deserialize parses
 * the layout that Serialize writes, so a change to element or attribute names has to be made in
 * both.
 */
#ifndef vornBValueMapPropertySerializer_h
#define vornBValueMapPropertySerializer_h

#include "vornBasePropertySerializer.h"

namespace vorn
{
  /** The scene element of a BValueMapProperty. */
  class BValueMapPropertySerializer : public BasePropertySerializer
  {
  public:
    vornClassMacro(BValueMapPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override;

  protected:
    BValueMapPropertySerializer() = default;
    ~BValueMapPropertySerializer() override = default;
  };
} // namespace vorn

#endif
