#ifndef usModuleRegistry_h
#define usModuleRegistry_h

#include <string>
#include <vector>

namespace us
{
  class Module;
  class ModuleContext;
  class ModuleActivator;

  /** The modules of the process. Static initialisers only queue a module with
   *  its activator; the first registry query afterwards (a service lookup,
   *  GetModule, GetModules) runs the pending Loads in queue order. Libraries
   *  initialise after the libraries they link, so a module's dependencies are
   *  loaded before it. Queries made from inside a Load do not start further
   *  modules; other threads wait until the pending Loads are done. */
  class ModuleRegistry
  {
  public:
    /** The module of that name, or null when none is known. */
    static Module *GetModule(const std::string &name);

    /** Every known module, in the order they became known. */
    static std::vector<Module *> GetModules();

    /** The context of the module of that name, creating the module when it
     *  is not known yet; starts nothing. Backs us::GetModuleContext(). */
    static ModuleContext *GetModuleContext(const std::string &name);

    /** Runs the Loads that are pending. Called by every registry query. */
    static void ActivatePendingModules();

    /** Used by ModuleInitializer: queue a library's module with its
     *  activator; stop it and forget the activator when the library goes. */
    static void Queue(const std::string &name, ModuleActivator *(*activator)());
    static void Forget(const std::string &name);

  private:
    friend class Module;
    static Module *GetOrCreate(const std::string &name);
    static void Unqueue(Module *module);
  };
} // namespace us

#endif
