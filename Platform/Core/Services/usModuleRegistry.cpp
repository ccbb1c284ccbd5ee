#include "usModuleRegistry.h"

#include "usActivationScope.h"
#include "usModule.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace
{
  struct Modules
  {
    std::mutex mutex;
    std::map<std::string, us::Module *> byName;
    std::vector<us::Module *> inOrder;
    std::deque<us::Module *> pending;
    // Counts pending Loads until they have finished, so a query from another
    // thread waits for a Load that is still running.
    std::atomic<int> unfinished{0};
  };

  Modules &State()
  {
    static Modules *modules = new Modules; // never destroyed: libraries stop their modules at exit
    return *modules;
  }
} // namespace

us::Module *us::ModuleRegistry::GetModule(const std::string &name)
{
  ActivatePendingModules();
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.byName.find(name);
  return it == s.byName.end() ? nullptr : it->second;
}

std::vector<us::Module *> us::ModuleRegistry::GetModules()
{
  ActivatePendingModules();
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.inOrder;
}

us::Module *us::ModuleRegistry::GetOrCreate(const std::string &name)
{
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  Module *&module = s.byName[name];
  if (!module)
  {
    module = new Module(name, static_cast<long>(s.inOrder.size()) + 1);
    s.inOrder.push_back(module);
  }
  return module;
}

us::ModuleContext *us::ModuleRegistry::GetModuleContext(const std::string &name)
{
  return GetOrCreate(name)->GetModuleContext();
}

void us::ModuleRegistry::ActivatePendingModules()
{
  Modules &s = State();
  if (s.unfinished == 0 || ActivationScope::IsActive())
    return;
  ActivationScope scope;
  for (;;)
  {
    Module *next = nullptr;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.pending.empty())
        break;
      next = s.pending.front();
      s.pending.pop_front();
    }
    next->LoadNow();
    --s.unfinished;
  }
}

void us::ModuleRegistry::Queue(const std::string &name, ModuleActivator *(*activator)())
{
  Module *module = GetOrCreate(name);
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  module->m_Activator = activator;
  module->m_Loaded = false;
  if (std::find(s.pending.begin(), s.pending.end(), module) == s.pending.end())
  {
    s.pending.push_back(module);
    ++s.unfinished;
  }
}

void us::ModuleRegistry::Unqueue(Module *module)
{
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find(s.pending.begin(), s.pending.end(), module);
  if (it != s.pending.end())
  {
    s.pending.erase(it);
    --s.unfinished;
  }
}

void us::ModuleRegistry::Forget(const std::string &name)
{
  Module *module = GetOrCreate(name);
  module->Stop();
  Modules &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  module->m_Activator = nullptr;
}
