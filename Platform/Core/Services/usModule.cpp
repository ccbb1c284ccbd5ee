#include "usModule.h"

#include "usActivationScope.h"
#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "usModuleRegistry.h"
#include "usServiceRegistry.h"
#include "vornLog.h"

#include <exception>

namespace
{
  // An activator's failure is the module's own: it is logged, and the
  // registry query that happened to start the module goes on.
  template <class Step>
  void Guarded(const char *what, const std::string &module, Step step)
  {
    try
    {
      step();
    }
    catch (const std::exception &e)
    {
      VORN_ERROR << what << " module " << module << " failed: " << e.what();
    }
    catch (...)
    {
      VORN_ERROR << what << " module " << module << " failed";
    }
  }
} // namespace

us::Module::Module(const std::string &name, long id) : m_Name(name), m_Id(id), m_Context(new ModuleContext(this)) {}

us::Module::~Module() = default;

void us::Module::Start()
{
  ModuleRegistry::ActivatePendingModules();
  ActivationScope scope;
  if (!m_Loaded)
    LoadNow();
}

void us::Module::Stop()
{
  ActivationScope scope;
  ModuleRegistry::Unqueue(this);
  if (m_Loaded && m_Activator)
    Guarded("Unloading", m_Name, [this] { m_Activator()->Unload(m_Context.get()); });
  // Whatever Unload left behind (handles dropped, objects deleted without
  // withdrawing) would point into a module that is gone.
  ServiceRegistry::Instance().UnregisterAll(this);
  m_Loaded = false;
}

void us::Module::LoadNow()
{
  // Set first: a Load that fails halfway leaves registrations that Stop must
  // still unload and withdraw.
  m_Loaded = true;
  if (m_Activator)
    Guarded("Loading", m_Name, [this] { m_Activator()->Load(m_Context.get()); });
}

namespace
{
  std::string ResourceKey(const std::string &path)
  {
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
  }
} // namespace

us::ModuleResource us::Module::GetResource(const std::string &path) const
{
  const std::string key = ResourceKey(path);
  std::lock_guard<std::mutex> lock(m_ResourceMutex);
  auto it = m_Resources.find(key);
  if (it == m_Resources.end() || it->second.empty())
    return ModuleResource(m_Name, key, nullptr);
  return ModuleResource(m_Name, key, it->second.back());
}

void us::Module::AddResource(const std::string &path, std::shared_ptr<const std::string> data)
{
  std::lock_guard<std::mutex> lock(m_ResourceMutex);
  m_Resources[ResourceKey(path)].push_back(std::move(data));
}

void us::Module::RemoveResource(const std::string &path, const std::shared_ptr<const std::string> &data)
{
  std::lock_guard<std::mutex> lock(m_ResourceMutex);
  auto it = m_Resources.find(ResourceKey(path));
  if (it == m_Resources.end())
    return;
  auto &stack = it->second;
  for (auto entry = stack.begin(); entry != stack.end(); ++entry)
  {
    if (*entry == data)
    {
      stack.erase(entry);
      break;
    }
  }
  if (stack.empty())
    m_Resources.erase(it);
}
