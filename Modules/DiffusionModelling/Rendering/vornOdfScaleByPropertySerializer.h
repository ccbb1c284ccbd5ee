#ifndef vornOdfScaleByPropertySerializer_h
#define vornOdfScaleByPropertySerializer_h

#include "vornEnumerationPropertySerializer.h"

namespace vorn
{
  /** Scene element of a OdfScaleByProperty: the selected name in "value". */
  class OdfScaleByPropertySerializer : public EnumerationPropertySerializer
  {
  public:
    vornClassMacro(OdfScaleByPropertySerializer, EnumerationPropertySerializer);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    /** Null for a null element; a name the property does not hold selects
     *  the property's default. */
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override;

  protected:
    OdfScaleByPropertySerializer() = default;
    ~OdfScaleByPropertySerializer() override = default;
  };
} // namespace vorn

#endif
