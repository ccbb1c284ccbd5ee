/*
 * Registers cloned infos by property name and hands them out as shared const pointers. Overwriting
 * swaps the pointer, so an info handed out earlier stays alive and unchanged.
 */
#include "vornPropertyPersistence.h"

bool vorn::PropertyPersistence::AddInfo(const PropertyPersistenceInfo *info, bool overwrite)
{
  if (!info || info->GetName().empty())
    return false;
  // The smart pointer takes its reference before the temporary from Clone() is released. Cloning
  // also happens before the mutex is locked.
  PropertyPersistenceInfo::ConstPointer copy = info->Clone().GetPointer();

  std::lock_guard<std::mutex> lock(m_Mutex);
  auto [it, added] = m_Infos.emplace(copy->GetName(), copy.GetPointer());
  if (!added)
  {
    if (!overwrite)
      return false;
    it->second = copy.GetPointer();
  }
  return true;
}

vorn::PropertyPersistence::InfoResultType vorn::PropertyPersistence::GetInfo(const std::string &propertyName) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Infos.find(propertyName);
  return it == m_Infos.end() ? InfoResultType() : InfoResultType{it->second};
}

vorn::PropertyPersistence::InfoResultType vorn::PropertyPersistence::GetInfoByKey(const std::string &key) const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  InfoResultType found;
  // The map is sorted by name, not by key, so a key search visits every info.
  for (const auto &[name, info] : m_Infos)
    if (info->GetKey() == key)
      found.push_back(info);
  return found;
}
