#include "usServiceReferenceBase.h"

#include "usServiceRegistry.h"

us::Any us::ServiceReferenceBase::GetProperty(const std::string &key) const
{
  if (!m_Record)
    return Any();
  auto it = m_Record->properties.find(key);
  return it == m_Record->properties.end() ? Any() : it->second;
}

us::Module *us::ServiceReferenceBase::GetModule() const
{
  return m_Record ? m_Record->module : nullptr;
}

bool us::ServiceReferenceBase::IsRegistered() const
{
  return m_Record && ServiceRegistry::Instance().IsRegistered(*m_Record);
}
