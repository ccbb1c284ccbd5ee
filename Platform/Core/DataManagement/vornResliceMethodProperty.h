#ifndef vornResliceMethodProperty_h
#define vornResliceMethodProperty_h

#include "vornEnumerationProperty.h"

namespace vorn
{
  /** How the 2-D image slices combine the thick slices around the current
   *  one: 0 off, 1 maximum (MIP), 2 sum, 3 Gaussian weighted. */
  class ResliceMethodProperty : public EnumerationProperty
  {
  public:
    vornClassMacro(ResliceMethodProperty, EnumerationProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(ResliceMethodProperty, const IdType &);
    vornCloneMacro(ResliceMethodProperty);

  protected:
    ResliceMethodProperty();
    /** An unknown id selects 0. */
    explicit ResliceMethodProperty(const IdType &value);
    ResliceMethodProperty(const ResliceMethodProperty &other) = default;

  private:
    void AddThickSliceTypes();
  };
} // namespace vorn

#endif
