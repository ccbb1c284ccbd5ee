#ifndef vornPropertyPersistenceInfo_h
#define vornPropertyPersistenceInfo_h

#include "vornBaseProperty.h"

#include <itkLightObject.h>
#include <itkObjectFactory.h>

#include <functional>
#include <string>

namespace vorn
{
  /** How a property is stored in files that persist properties: under which
   *  key, for which file type, and how its value becomes text and back. The
   *  key defaults to the property's name; the file type to any
   *  (ANY_MIMETYPE_NAME()); the value is written as GetValueAsString() gives
   *  it and read back into a StringProperty. */
  class PropertyPersistenceInfo : public itk::LightObject
  {
  public:
    using Self = PropertyPersistenceInfo;
    using Superclass = itk::LightObject;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;

    using SerializationFunctionType = std::function<std::string(const BaseProperty *)>;
    using DeserializationFunctionType = std::function<BaseProperty::Pointer(const std::string &)>;

    itkTypeMacro(PropertyPersistenceInfo, itk::LightObject);
    itkFactorylessNewMacro(Self);
    itkCloneMacro(Self);

    /** "any": the info holds for every file type. */
    static const std::string &ANY_MIMETYPE_NAME();

    const std::string &GetName() const { return m_Name; }
    const std::string &GetKey() const { return m_Key; }

    /** Sets the property name; the key becomes the same text. */
    void SetName(const std::string &name);
    void SetNameAndKey(const std::string &name, const std::string &key);

    const std::string &GetMimeTypeName() const { return m_MimeTypeName; }
    void SetMimeTypeName(const std::string &mimeTypeName) { m_MimeTypeName = mimeTypeName; }

    /** The value of a property as stored text ("" for null). */
    const SerializationFunctionType &GetSerializationFunction() const { return m_Serialization; }
    /** A new property from stored text. An empty function restores the default. */
    const DeserializationFunctionType &GetDeserializationFunction() const { return m_Deserialization; }
    void SetSerializationFunction(const SerializationFunctionType &function);
    void SetDeserializationFunction(const DeserializationFunctionType &function);

  protected:
    PropertyPersistenceInfo();
    ~PropertyPersistenceInfo() override = default;

    itk::LightObject::Pointer InternalClone() const override;

  private:
    std::string m_Name;
    std::string m_Key;
    std::string m_MimeTypeName;
    SerializationFunctionType m_Serialization;
    DeserializationFunctionType m_Deserialization;
  };
} // namespace vorn

#endif
