#ifndef vornLabel_h
#define vornLabel_h

#include "vornPropertyList.h"

#include <string>

namespace vorn
{
  /** One label of a label-set image: its pixel value, its name and a
   *  property list of its own (for example the coded DICOM description of
   *  the segment). */
  class Label : public itk::Object
  {
  public:
    vornClassMacroItkParent(Label, itk::Object);
    itkFactorylessNewMacro(Self);

    using PixelType = unsigned short;

    void SetValue(PixelType value);
    PixelType GetValue() const { return m_Value; }
    void SetName(const std::string &name);
    std::string GetName() const { return m_Name; }

    PropertyList *GetPropertyList() const { return m_Properties; }
    /** Stores the property in the label's own list. Labels have one context
     *  only: a context name other than "" is refused (returns false), and
     *  the fallback flag has nothing to fall back to. */
    bool SetProperty(const std::string &key,
                     BaseProperty *property,
                     const std::string &contextName = "",
                     bool fallBackOnDefaultContext = false);
    BaseProperty *GetProperty(const std::string &key) const { return m_Properties->GetProperty(key); }

  protected:
    Label();
    ~Label() override;

  private:
    PixelType m_Value = 0;
    std::string m_Name;
    PropertyList::Pointer m_Properties;
  };
} // namespace vorn

#endif
