#ifndef usModule_h
#define usModule_h

#include "usModuleResource.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace us
{
  class ModuleActivator;
  class ModuleContext;

  /** One module: a library (or the program) known to the module layer by
   *  name. Modules are never destroyed; a library loaded again finds its old
   *  module and context. */
  class Module
  {
  public:
    ~Module();

    const std::string &GetName() const { return m_Name; }
    long GetModuleId() const { return m_Id; }
    ModuleContext *GetModuleContext() const { return m_Context.get(); }

    /** Whether the module has been started: its activator's Load ran (a module
     *  without activator counts as started from the start). */
    bool IsLoaded() const { return m_Loaded; }

    /** Runs the modules queued before this one, then this module's Load if it
     *  has not run; does nothing for a started module. */
    void Start();

    /** Runs Unload, then withdraws every service the module's context still
     *  holds, dropped handles included. A stopped module can be started again. */
    void Stop();

    /** The embedded file at that path ("Interactions/x.xml"; a leading '/'
     *  is ignored), or an invalid resource when the module has none. */
    ModuleResource GetResource(const std::string &path) const;

    /** Used by ModuleResourceRegistration: a later registration of a path
     *  hides an earlier one; removing takes out only the bytes given. */
    void AddResource(const std::string &path, std::shared_ptr<const std::string> data);
    void RemoveResource(const std::string &path, const std::shared_ptr<const std::string> &data);

  private:
    friend class ModuleRegistry;

    Module(const std::string &name, long id);
    void LoadNow();

    using ActivatorFunction = ModuleActivator *(*)();

    std::string m_Name;
    long m_Id;
    std::unique_ptr<ModuleContext> m_Context;
    ActivatorFunction m_Activator = nullptr;
    std::atomic<bool> m_Loaded{true};
    mutable std::mutex m_ResourceMutex;
    std::map<std::string, std::vector<std::shared_ptr<const std::string>>> m_Resources;
  };
} // namespace us

#endif
