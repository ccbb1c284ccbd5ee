/*
 * Stores properties by key and reports changes through modification times. The typed setters wrap
 * their value in a new property and go through SetProperty, which prefers assigning into the
 * object already stored and falls back to ReplaceProperty. Null is turned into a removal on both
 * ways in, so the loops over the map use each entry without a null check.
 */
#include "vornPropertyList.h"

#include "vornBoolProperty.h"
#include "vornDoubleProperty.h"
#include "vornFloatProperty.h"
#include "vornIntProperty.h"
#include "vornStringProperty.h"
#include "vornUIntProperty.h"

vorn::PropertyList::PropertyList() = default;

vorn::PropertyList::~PropertyList() = default;

vorn::BaseProperty *vorn::PropertyList::GetProperty(const std::string &key) const
{
  const auto it = m_Properties.find(key);
  return it == m_Properties.end() ? nullptr : it->second.GetPointer();
}

void vorn::PropertyList::SetProperty(const std::string &key, BaseProperty *property)
{
  if (property == nullptr)
  {
    this->RemoveProperty(key);
    return;
  }
  const auto it = m_Properties.find(key);
  if (it != m_Properties.end())
  {
    // The very object is already stored, so there is nothing to assign and the list stays
    // unmodified.
    if (it->second == property)
      return;
    // AssignProperty refuses another class; then the new object takes the key.
    if (it->second->AssignProperty(*property))
      return;
  }
  // Reached when the key is free or holds another class; the caller's object itself is then shared
  // with the list.
  this->ReplaceProperty(key, property);
}

void vorn::PropertyList::ReplaceProperty(const std::string &key, BaseProperty *property)
{
  if (property == nullptr)
  {
    this->RemoveProperty(key);
    return;
  }
  // A new key gets a null slot here, which never equals the non-null property, so the code goes on
  // to store it.
  auto &slot = m_Properties[key];
  if (slot == property)
    return;
  slot = property;
  this->Modified();
}

bool vorn::PropertyList::RemoveProperty(const std::string &key)
{
  // Removing an absent key leaves the modification time alone, so observers of that time see no
  // change.
  if (m_Properties.erase(key) == 0)
    return false;
  this->Modified();
  return true;
}

void vorn::PropertyList::Clear()
{
  if (m_Properties.empty())
    return;
  m_Properties.clear();
  this->Modified();
}

void vorn::PropertyList::SetBoolProperty(const std::string &key, bool value)
{
  // An existing bool property keeps its identity and takes the value; one of another type is
  // replaced, after which the getter of the old type returns false.
  this->SetProperty(key, BoolProperty::New(value));
}

void vorn::PropertyList::SetIntProperty(const std::string &key, int value)
{
  this->SetProperty(key, IntProperty::New(value));
}

void vorn::PropertyList::SetUIntProperty(const std::string &key, unsigned int value)
{
  this->SetProperty(key, UIntProperty::New(value));
}

void vorn::PropertyList::SetFloatProperty(const std::string &key, float value)
{
  this->SetProperty(key, FloatProperty::New(value));
}

void vorn::PropertyList::SetDoubleProperty(const std::string &key, double value)
{
  this->SetProperty(key, DoubleProperty::New(value));
}

void vorn::PropertyList::SetStringProperty(const std::string &key, const std::string &value)
{
  this->SetProperty(key, StringProperty::New(value));
}

bool vorn::PropertyList::GetBoolProperty(const std::string &key, bool &value) const
{
  return GetPropertyValue<BoolProperty>(GetProperty(key), value);
}

bool vorn::PropertyList::GetIntProperty(const std::string &key, int &value) const
{
  return GetPropertyValue<IntProperty>(GetProperty(key), value);
}

bool vorn::PropertyList::GetUIntProperty(const std::string &key, unsigned int &value) const
{
  return GetPropertyValue<UIntProperty>(GetProperty(key), value);
}

bool vorn::PropertyList::GetFloatProperty(const std::string &key, float &value) const
{
  return GetPropertyValue<FloatProperty>(GetProperty(key), value);
}

bool vorn::PropertyList::GetDoubleProperty(const std::string &key, double &value) const
{
  return GetPropertyValue<DoubleProperty>(GetProperty(key), value);
}

bool vorn::PropertyList::GetStringProperty(const std::string &key, std::string &value) const
{
  return GetPropertyValue<StringProperty>(GetProperty(key), value);
}

itk::ModifiedTimeType vorn::PropertyList::GetMTime() const
{
  // Assigning a value in place in SetProperty does not mark the list itself, so the properties'
  // own times must count too: a list changed at 10 holding a property changed at 15 reports 15.
  // The list's own time covers removals, which leave no property behind to ask.
  itk::ModifiedTimeType time = Superclass::GetMTime();
  for (const auto &entry : m_Properties)
    time = std::max(time, entry.second->GetMTime());
  return time;
}

itk::LightObject::Pointer vorn::PropertyList::InternalClone() const
{
  // The map is filled directly with clones, so later value changes in either list do not reach the
  // other.
  Pointer copy = Self::New();
  for (const auto &entry : m_Properties)
    copy->m_Properties[entry.first] = entry.second->Clone();
  return copy.GetPointer();
}

void vorn::PropertyList::PrintSelf(std::ostream &os, itk::Indent indent) const
{
  for (const auto &entry : m_Properties)
    os << indent << entry.first << ": " << entry.second->GetValueAsString() << std::endl;
}
