#ifndef vornOdfScaleByProperty_h
#define vornOdfScaleByProperty_h

#include "vornEnumerationProperty.h"

namespace vorn
{
  /** What scales the ODF glyphs besides the scaling factor: 0 "None"
   *  (default), 1 "GFA", 2 "Principal Curvature". */
  class OdfScaleByProperty : public EnumerationProperty
  {
  public:
    vornClassMacro(OdfScaleByProperty, EnumerationProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(OdfScaleByProperty, const IdType &);
    vornNewMacro1Param(OdfScaleByProperty, const std::string &);
    vornCloneMacro(OdfScaleByProperty);

    /** The selected id. */
    IdType GetScaleBy() const { return this->GetValueAsId(); }

    void SetScaleByNothing() { this->SetValue(IdType(0)); }
    void SetScaleByGFA() { this->SetValue(IdType(1)); }
    void SetScaleByPrincipalCurvature() { this->SetValue(IdType(2)); }

  protected:
    OdfScaleByProperty();
    /** An unknown id or name selects 0. */
    explicit OdfScaleByProperty(const IdType &value);
    explicit OdfScaleByProperty(const std::string &value);
    OdfScaleByProperty(const OdfScaleByProperty &other) = default;

  private:
    void AddEnumerationTypes();
  };
} // namespace vorn

#endif
