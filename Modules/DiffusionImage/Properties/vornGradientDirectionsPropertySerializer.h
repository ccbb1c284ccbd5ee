/*
 * Declares the conversion of gradient directions to and from their scene element; the two
 * overrides have to keep to one layout, since one parses what the other writes.
 */
#ifndef vornGradientDirectionsPropertySerializer_h
#define vornGradientDirectionsPropertySerializer_h

#include "vornBasePropertySerializer.h"

namespace vorn
{
  /** The scene element of a GradientDirectionsProperty. */
  class GradientDirectionsPropertySerializer : public BasePropertySerializer
  {
  public:
    vornClassMacro(GradientDirectionsPropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    // Null when there are no directions to write, so the result needs a check before use.
    tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override;

  protected:
    GradientDirectionsPropertySerializer() = default;
    ~GradientDirectionsPropertySerializer() override = default;
  };
} // namespace vorn

#endif
