#ifndef vornEnumerationProperty_h
#define vornEnumerationProperty_h

#include "vornBaseProperty.h"

#include <map>
#include <string>

namespace vorn
{
  /** A property that selects one of a fixed set of named values (id -> name).
   *  Subclasses add their entries in their constructors; a fresh property
   *  without entries selects nothing (id 0, name ""). */
  class EnumerationProperty : public BaseProperty
  {
  public:
    vornClassMacro(EnumerationProperty, BaseProperty);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(EnumerationProperty);

    using IdType = unsigned int;
    using EnumIdsContainerType = std::map<IdType, std::string>;

    /** Adds an entry; false when the id or the name is taken already. */
    virtual bool AddEnum(const std::string &name, const IdType &id);
    /** Selects an entry; false (selection unchanged) for an unknown one. */
    virtual bool SetValue(const std::string &name);
    virtual bool SetValue(const IdType &id);
    virtual IdType GetValueAsId() const { return m_CurrentValue; }
    std::string GetValueAsString() const override;
    virtual bool IsValidEnumerationValue(const IdType &id) const;
    virtual bool IsValidEnumerationValue(const std::string &name) const;
    const EnumIdsContainerType &GetEnumIds() const { return m_IdMap; }
    std::size_t Size() const { return m_IdMap.size(); }

  protected:
    EnumerationProperty();
    EnumerationProperty(const EnumerationProperty &other);
    ~EnumerationProperty() override;

    bool IsEqual(const BaseProperty &other) const override;
    bool Assign(const BaseProperty &other) override;

  private:
    IdType m_CurrentValue = 0;
    EnumIdsContainerType m_IdMap;
  };
} // namespace vorn

#endif
