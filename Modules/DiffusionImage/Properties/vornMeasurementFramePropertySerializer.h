/*
 * Declares the class that writes a measurement frame property as an XML element and reads one back
 * from such an element.
 */
#ifndef vornMeasurementFramePropertySerializer_h
#define vornMeasurementFramePropertySerializer_h

#include "vornBasePropertySerializer.h"

namespace vorn
{
  /** The scene element of a MeasurementFrameProperty. */
  class MeasurementFramePropertySerializer : public BasePropertySerializer
  {
  public:
    vornClassMacro(MeasurementFramePropertySerializer, BasePropertySerializer);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    // tinyxml2 nodes belong to the document that made them, so the returned element is valid only
    // as long as the document.
    tinyxml2::XMLElement *Serialize(tinyxml2::XMLDocument &document) override;
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override;

  protected:
    MeasurementFramePropertySerializer() = default;
    ~MeasurementFramePropertySerializer() override = default;
  };
} // namespace vorn

#endif
