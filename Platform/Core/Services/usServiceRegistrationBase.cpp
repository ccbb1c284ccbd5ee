#include "usServiceRegistrationBase.h"

#include "usServiceRegistry.h"

void us::ServiceRegistrationBase::Unregister()
{
  ServiceRegistry::Instance().Unregister(m_Record);
}

us::ServiceReferenceBase us::ServiceRegistrationBase::GetReferenceBase() const
{
  return ServiceReferenceBase(m_Record);
}
