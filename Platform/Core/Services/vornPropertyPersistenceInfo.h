#ifndef vornPropertyPersistenceInfo_h
#define vornPropertyPersistenceInfo_h

#include <itkLightObject.h>
#include <itkObjectFactory.h>

#include <string>

namespace vorn
{
  /** How a property is stored in files that persist properties: under which
   *  key its value is written. The key defaults to the property's name. */
  class PropertyPersistenceInfo : public itk::LightObject
  {
  public:
    using Self = PropertyPersistenceInfo;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    itkTypeMacro(PropertyPersistenceInfo, itk::LightObject);
    itkFactorylessNewMacro(Self);

    const std::string &GetName() const { return m_Name; }
    const std::string &GetKey() const { return m_Key; }

    /** Sets the property name; the key becomes the same text. */
    void SetName(const std::string &name);
    void SetNameAndKey(const std::string &name, const std::string &key);

  protected:
    PropertyPersistenceInfo() = default;
    ~PropertyPersistenceInfo() override = default;

  private:
    std::string m_Name;
    std::string m_Key;
  };
} // namespace vorn

#endif
