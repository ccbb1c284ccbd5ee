#include "usModuleContext.h"

#include "usModuleRegistry.h"
#include "usServiceRegistry.h"

us::ServiceRegistrationBase us::ModuleContext::RegisterServiceBase(const std::string &interfaceId,
                                                                   std::shared_ptr<void> object,
                                                                   const ServiceProperties &properties)
{
  return ServiceRegistrationBase(ServiceRegistry::Instance().Register(m_Module, interfaceId, std::move(object), properties));
}

std::vector<us::ServiceReferenceBase> us::ModuleContext::GetServiceReferencesBase(const std::string &interfaceId)
{
  ModuleRegistry::ActivatePendingModules();
  std::vector<ServiceReferenceBase> references;
  for (auto &record : ServiceRegistry::Instance().Find(interfaceId))
    references.push_back(ServiceReferenceBase(std::move(record)));
  return references;
}

std::shared_ptr<void> us::ModuleContext::GetServiceObject(const ServiceReferenceBase &reference)
{
  return reference.m_Record ? ServiceRegistry::Instance().GetObject(*reference.m_Record) : nullptr;
}
