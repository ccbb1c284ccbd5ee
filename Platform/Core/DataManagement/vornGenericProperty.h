/*
 * Provides a property class template that stores one value and supplies change detection, text,
 * JSON, comparison and assignment for it. The template calls free conversion functions, so a value
 * type gains JSON support through a specialisation and otherwise meets a fallback that refuses.
 * SetValue is the path that signals a change: FromJSON runs through it, while Assign reports a
 * change by its result. A macro at the end derives the concrete classes and gives them their
 * creation and clone functions.
 */
#ifndef vornGenericProperty_h
#define vornGenericProperty_h

#include "vornBaseProperty.h"

#include <locale>
#include <sstream>
#include <string>

namespace vorn
{
  /** JSON conversion of the value types the toolkit's generic properties
   *  hold (bool, int, unsigned int, float, double, std::string). Other types
   *  are not stored as JSON: the generic fallback reports false. */
  template <typename T>
  bool PropertyValueToJSON(const T &, nlohmann::json &)
  {
    return false;
  }
  template <typename T>
  bool PropertyValueFromJSON(const nlohmann::json &, T &)
  {
    return false;
  }
// These declarations have to be seen before ToJSON or FromJSON is instantiated for the type;
// otherwise the fallback above could be picked and the value refused.
#define vornDeclarePropertyJSON_(type)                                                                                 \
  template <>                                                                                                          \
  bool PropertyValueToJSON<type>(const type &value, nlohmann::json &j);                                                \
  template <>                                                                                                          \
  bool PropertyValueFromJSON<type>(const nlohmann::json &j, type &value)
  vornDeclarePropertyJSON_(bool);
  vornDeclarePropertyJSON_(int);
  vornDeclarePropertyJSON_(unsigned int);
  vornDeclarePropertyJSON_(float);
  vornDeclarePropertyJSON_(double);
  vornDeclarePropertyJSON_(std::string);
#undef vornDeclarePropertyJSON_

  /** A property holding one value of type T. The concrete classes
   *  (BoolProperty, IntProperty ...) are declared with
   *  vornDeclareGenericProperty. */
  template <typename T>
  class GenericProperty : public BaseProperty
  {
  public:
    using ValueType = T;

    /** Stores the value; marks the property modified only when it changes. */
    virtual void SetValue(const T &value)
    {
      // Needs no comparison from T but operator==. A floating-point NaN differs from itself, so
      // setting it again counts as a change.
      if (!(m_Value == value))
      {
        m_Value = value;
        this->Modified();
      }
    }

    /** The stored value, unchanged. */
    virtual T GetValue() const { return m_Value; }

    std::string GetValueAsString() const override
    {
      std::ostringstream text;
      // The classic locale keeps the text independent of the global one, so 1.5 does not become
      // 1,5. The stream's default precision leaves six significant digits: 0.123456789 gives
      // 0.123457.
      text.imbue(std::locale::classic());
      if constexpr (std::is_same_v<T, bool>)
        text << (m_Value ? "true" : "false");
      else
        text << m_Value;
      return text.str();
    }

    bool ToJSON(nlohmann::json &j) const override { return PropertyValueToJSON(m_Value, j); }

    bool FromJSON(const nlohmann::json &j) override
    {
      // Reads into a copy, so refused JSON leaves the property as it was; accepted JSON signals a
      // change only if the value differs.
      T value = m_Value;
      if (!PropertyValueFromJSON(j, value))
        return false;
      this->SetValue(value);
      return true;
    }

  protected:
    // Value-initialises, giving 0, false or an empty string rather than an indeterminate value.
    GenericProperty() : m_Value() {}
    explicit GenericProperty(const T &value) : m_Value(value) {}
    GenericProperty(const GenericProperty &other) : BaseProperty(other), m_Value(other.m_Value) {}

    bool IsEqual(const BaseProperty &other) const override
    {
      // The cast is unchecked: the caller must pass a property of the same value type.
      return m_Value == static_cast<const GenericProperty &>(other).m_Value;
    }

    bool Assign(const BaseProperty &other) override
    {
      const T &value = static_cast<const GenericProperty &>(other).m_Value;
      // Does not call Modified; a result of true tells the caller that the value changed.
      if (m_Value == value)
        return false;
      m_Value = value;
      return true;
    }

    // Subclasses that write this directly bypass the Modified call in SetValue.
    T m_Value;
  };
} // namespace vorn

/** Declares a concrete property class over GenericProperty<type>. */
#define vornDeclareGenericProperty(PropertyName, Type)                                                                 \
  class PropertyName : public ::vorn::GenericProperty<Type>                                                            \
  {                                                                                                                    \
  public:                                                                                                              \
    vornClassMacro(PropertyName, ::vorn::GenericProperty<Type>);                                                       \
    itkFactorylessNewMacro(Self);                                                                                      \
    vornNewMacro1Param(PropertyName, const Type &);                                                                    \
    vornCloneMacro(PropertyName);                                                                                      \
                                                                                                                       \
  protected:                                                                                                           \
    PropertyName() = default;                                                                                          \
    explicit PropertyName(const Type &value) : ::vorn::GenericProperty<Type>(value) {}                                 \
    PropertyName(const PropertyName &other) = default;                                                                 \
  }

#endif
