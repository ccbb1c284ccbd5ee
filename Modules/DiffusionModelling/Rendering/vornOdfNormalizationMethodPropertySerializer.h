#ifndef vornOdfNormalizationMethodPropertySerializer_h
#define vornOdfNormalizationMethodPropertySerializer_h

#include "vornEnumerationPropertySerializer.h"

namespace vorn
{
  /** Scene element of a OdfNormalizationMethodProperty: the selected name in "value". */
  class OdfNormalizationMethodPropertySerializer : public EnumerationPropertySerializer
  {
  public:
    vornClassMacro(OdfNormalizationMethodPropertySerializer, EnumerationPropertySerializer);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    /** Null for a null element; a name the property does not hold selects
     *  the property's default. */
    BaseProperty::Pointer Deserialize(const tinyxml2::XMLElement *element) override;

  protected:
    OdfNormalizationMethodPropertySerializer() = default;
    ~OdfNormalizationMethodPropertySerializer() override = default;
  };
} // namespace vorn

#endif
