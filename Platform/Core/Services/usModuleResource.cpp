#include "usModuleResource.h"

#include "usModule.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"

us::ModuleResourceRegistration::ModuleResourceRegistration(const std::string &moduleName,
                                                           const std::string &path,
                                                           const void *data,
                                                           std::size_t size)
  : ModuleResourceRegistration(moduleName, path, std::string(static_cast<const char *>(data), size))
{
}

us::ModuleResourceRegistration::ModuleResourceRegistration(const std::string &moduleName,
                                                           const std::string &path,
                                                           std::string bytes)
  : m_ModuleName(moduleName), m_Path(path), m_Data(std::make_shared<const std::string>(std::move(bytes)))
{
  // The context lookup creates the module when it is not known yet, without
  // starting any module (this runs from static initialisers).
  ModuleRegistry::GetModuleContext(m_ModuleName)->GetModule()->AddResource(m_Path, m_Data);
}

us::ModuleResourceRegistration::~ModuleResourceRegistration()
{
  ModuleRegistry::GetModuleContext(m_ModuleName)->GetModule()->RemoveResource(m_Path, m_Data);
}
