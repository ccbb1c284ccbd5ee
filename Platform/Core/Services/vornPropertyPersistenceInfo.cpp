/*
 * Holds the storage rule of one property and keeps both conversion functions callable: the
 * constructor sets defaults, and the setters put them back when given an empty function. Calling
 * an empty std::function would throw.
 */
#include "vornPropertyPersistenceInfo.h"

#include "vornStringProperty.h"

namespace
{
  std::string ValueAsString(const vorn::BaseProperty *property)
  {
    return property ? property->GetValueAsString() : std::string();
  }

  vorn::BaseProperty::Pointer ToStringProperty(const std::string &text)
  {
    return vorn::StringProperty::New(text).GetPointer();
  }
} // namespace

vorn::PropertyPersistenceInfo::PropertyPersistenceInfo()
  : m_MimeTypeName(ANY_MIMETYPE_NAME()), m_Serialization(ValueAsString), m_Deserialization(ToStringProperty)
{
}

const std::string &vorn::PropertyPersistenceInfo::ANY_MIMETYPE_NAME()
{
  static const std::string name = "any";
  return name;
}

// PropertyPersistence::AddInfo stores the clone made here, so a new member must be copied here too
// or the registry holds its default instead.
itk::LightObject::Pointer vorn::PropertyPersistenceInfo::InternalClone() const
{
  Pointer copy = New();
  copy->m_Name = m_Name;
  copy->m_Key = m_Key;
  copy->m_MimeTypeName = m_MimeTypeName;
  copy->m_Serialization = m_Serialization;
  copy->m_Deserialization = m_Deserialization;
  return copy.GetPointer();
}

void vorn::PropertyPersistenceInfo::SetName(const std::string &name)
{
  // Replaces a key set earlier as well; use SetNameAndKey to keep the two different.
  SetNameAndKey(name, name);
}

void vorn::PropertyPersistenceInfo::SetNameAndKey(const std::string &name, const std::string &key)
{
  m_Name = name;
  m_Key = key;
}

void vorn::PropertyPersistenceInfo::SetSerializationFunction(const SerializationFunctionType &function)
{
  // Affects this direction only; the function for reading back stays as it is, so a custom text
  // format needs both setters.
  m_Serialization = function ? function : SerializationFunctionType(ValueAsString);
}

void vorn::PropertyPersistenceInfo::SetDeserializationFunction(const DeserializationFunctionType &function)
{
  m_Deserialization = function ? function : DeserializationFunctionType(ToStringProperty);
}
