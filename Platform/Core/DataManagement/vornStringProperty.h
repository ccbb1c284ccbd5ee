#ifndef vornStringProperty_h
#define vornStringProperty_h

#include "vornGenericProperty.h"

namespace vorn
{
  /** A property holding a std::string. */
  class StringProperty : public GenericProperty<std::string>
  {
  public:
    vornClassMacro(StringProperty, GenericProperty<std::string>);
    itkFactorylessNewMacro(Self);
    vornNewMacro1Param(StringProperty, const std::string &);
    vornCloneMacro(StringProperty);

    /** A null text gives the empty string. */
    static Pointer New(const char *text);

    using GenericProperty<std::string>::SetValue;
    /** Replaces the value when the text differs from it; a null text changes nothing. */
    void SetValue(const char *text);

  protected:
    StringProperty() = default;
    explicit StringProperty(const std::string &value) : GenericProperty<std::string>(value) {}
    StringProperty(const StringProperty &other) = default;
  };
} // namespace vorn

#endif
