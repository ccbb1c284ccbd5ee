/*
 * An enumeration property with a fixed table of four normalisation modes, which each constructor
 * written out in the source file fills before it selects one.
 */
#ifndef vornOdfNormalizationMethodProperty_h
#define vornOdfNormalizationMethodProperty_h

#include "vornEnumerationProperty.h"

namespace vorn
{
  /** How the ODF glyphs are normalised: 0 "Min-Max", 1 "Maximum" (default),
   *  2 "None", 3 "Global Maximum". */
  class OdfNormalizationMethodProperty : public EnumerationProperty
  {
  public:
    vornClassMacro(OdfNormalizationMethodProperty, EnumerationProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(OdfNormalizationMethodProperty, const IdType &);
    vornNewMacro1Param(OdfNormalizationMethodProperty, const std::string &);
    vornCloneMacro(OdfNormalizationMethodProperty);

    /** The selected id. */
    IdType GetNormalization() const { return this->GetValueAsId(); }

    // The ids in these setters must match the table in AddEnumerationTypes. The ODF slice mapper
    // hands the selected id on to its glyph source as a plain number, so renumbering here would
    // change what is drawn.
    void SetNormalizationToMinMax() { this->SetValue(IdType(0)); }
    void SetNormalizationToMax() { this->SetValue(IdType(1)); }
    void SetNormalizationToNone() { this->SetValue(IdType(2)); }
    void SetNormalizationToGlobalMax() { this->SetValue(IdType(3)); }

  protected:
    OdfNormalizationMethodProperty();
    /** An unknown id or name selects 0. */
    explicit OdfNormalizationMethodProperty(const IdType &value);
    explicit OdfNormalizationMethodProperty(const std::string &value);
    OdfNormalizationMethodProperty(const OdfNormalizationMethodProperty &other) = default;

  private:
    // Not virtual, so a constructor can call it directly.
    void AddEnumerationTypes();
  };
} // namespace vorn

#endif
