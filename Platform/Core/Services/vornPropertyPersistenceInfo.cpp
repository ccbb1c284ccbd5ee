#include "vornPropertyPersistenceInfo.h"

void vorn::PropertyPersistenceInfo::SetName(const std::string &name)
{
  SetNameAndKey(name, name);
}

void vorn::PropertyPersistenceInfo::SetNameAndKey(const std::string &name, const std::string &key)
{
  m_Name = name;
  m_Key = key;
}
