#ifndef vornLookupTableProperty_h
#define vornLookupTableProperty_h

#include "vornBaseProperty.h"
#include "vornLookupTable.h"

namespace vorn
{
  /** A property holding a lookup table (shared, not copied). Two properties
   *  are equal when their tables are equal. */
  class LookupTableProperty : public BaseProperty
  {
  public:
    vornClassMacro(LookupTableProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(LookupTableProperty, LookupTable *);
    vornCloneMacro(LookupTableProperty);

    LookupTable *GetLookupTable() const { return m_LookupTable; }
    /** Marks the property modified when the table object changes. */
    void SetLookupTable(LookupTable *table);
    LookupTable *GetValue() const { return m_LookupTable; }
    void SetValue(LookupTable *table) { this->SetLookupTable(table); }

    /** The name of the table's type, for example "JET"; "none" without a table. */
    std::string GetValueAsString() const override;

    /** The latest change of the property or of its table. */
    itk::ModifiedTimeType GetMTime() const override;

  protected:
    LookupTableProperty();
    explicit LookupTableProperty(LookupTable *table);
    /** The copy gets a clone of the table. */
    LookupTableProperty(const LookupTableProperty &other);
    ~LookupTableProperty() override;

    bool IsEqual(const BaseProperty &other) const override;
    bool Assign(const BaseProperty &other) override;

  private:
    LookupTable::Pointer m_LookupTable;
  };
} // namespace vorn

#endif
