#ifndef usModule_h
#define usModule_h

#include <atomic>
#include <memory>
#include <string>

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
  };
} // namespace us

#endif
