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
