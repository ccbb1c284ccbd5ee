#ifndef usModuleInitializer_h
#define usModuleInitializer_h

#include <string>

namespace us
{
  class ModuleActivator;

  /** Ties a module's activator to the lifetime of its library. Constructing it
   *  (from a static initialiser) only queues the module; the first registry
   *  query afterwards runs its Load. Destroying it (library unload or process
   *  exit) runs Unload and withdraws whatever the module still holds. */
  class ModuleInitializer
  {
  public:
    using ActivatorFunction = ModuleActivator *(*)();

    ModuleInitializer(const std::string &moduleName, ActivatorFunction activator);
    ~ModuleInitializer();

    ModuleInitializer(const ModuleInitializer &) = delete;
    ModuleInitializer &operator=(const ModuleInitializer &) = delete;

  private:
    std::string m_ModuleName;
  };
} // namespace us

#endif
