#include "usModuleInitializer.h"

#include "usModuleRegistry.h"

us::ModuleInitializer::ModuleInitializer(const std::string &moduleName, ActivatorFunction activator)
  : m_ModuleName(moduleName)
{
  ModuleRegistry::Queue(m_ModuleName, activator);
}

us::ModuleInitializer::~ModuleInitializer()
{
  ModuleRegistry::Forget(m_ModuleName);
}
