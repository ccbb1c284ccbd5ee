#ifndef vornBaseProperty_h
#define vornBaseProperty_h

#include "vornCommon.h"

#include <itkObject.h>
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace vorn
{
  /** A value that can be attached under a key to data objects and data nodes.
   *
   *  Two properties compare equal (operator==) only when they are of the same
   *  class and that class finds their values equal; AssignProperty copies the
   *  value of a property of the same class and refuses any other. */
  class BaseProperty : public itk::Object
  {
  public:
    vornClassMacroItkParent(BaseProperty, itk::Object);
    itkCloneMacro(Self);

    /** The value as text, for display. */
    virtual std::string GetValueAsString() const;

    /** Writes the value into j; false when the property cannot be stored as JSON. */
    virtual bool ToJSON(nlohmann::json &j) const;
    /** Reads the value from j; false (value unchanged) when j does not hold one. */
    virtual bool FromJSON(const nlohmann::json &j);

    /** Same class and equal values. */
    bool operator==(const BaseProperty &other) const;
    bool operator!=(const BaseProperty &other) const { return !(*this == other); }

    /** Copies the value of a property of the same class; returns false and
     *  changes nothing for another class. Marks this property modified only
     *  when the value changes. */
    bool AssignProperty(const BaseProperty &other);

    BaseProperty &operator=(const BaseProperty &) = delete;

  protected:
    BaseProperty();
    BaseProperty(const BaseProperty &other);
    ~BaseProperty() override;

    /** Called with a property of the same class only. */
    virtual bool IsEqual(const BaseProperty &other) const = 0;
    /** Called with a property of the same class only; returns whether the value changed. */
    virtual bool Assign(const BaseProperty &other) = 0;
  };

  /** Copies the value of property into value when it is a TProperty and returns
   *  true; otherwise (no property, another type) leaves value as it is. */
  template <typename TProperty, typename TValue>
  bool GetPropertyValue(const BaseProperty *property, TValue &value)
  {
    const auto *typed = dynamic_cast<const TProperty *>(property);
    if (typed == nullptr)
      return false;
    value = typed->GetValue();
    return true;
  }
} // namespace vorn

#endif
