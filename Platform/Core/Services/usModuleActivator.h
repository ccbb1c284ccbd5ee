#ifndef usModuleActivator_h
#define usModuleActivator_h

#include "usGlobalConfig.h"
#include "usModuleInitializer.h"

#include <memory>
#include <mutex>

namespace us
{
  class ModuleContext;

  /** What a module does when the module layer starts and stops it. Load runs
   *  at the first registry query after the library was loaded (never from a
   *  static initialiser); Unload runs before the library goes away, and
   *  whatever the module's context still holds afterwards is withdrawn. */
  class ModuleActivator
  {
  public:
    virtual ~ModuleActivator() = default;
    virtual void Load(ModuleContext *context) = 0;
    virtual void Unload(ModuleContext *context) = 0;
  };

  /** The one activator of a module, created on first request and deleted with
   *  the library. Used by US_EXPORT_MODULE_ACTIVATOR. */
  /** The activator of a library that is a module of its own (its log
   *  records and resources carry its name) but has nothing to start. */
  class NoOpModuleActivator : public ModuleActivator
  {
  public:
    void Load(ModuleContext *) override {}
    void Unload(ModuleContext *) override {}
  };

  template <class Activator>
  class ModuleActivatorInstance
  {
  public:
    ModuleActivator *Get()
    {
      std::call_once(m_Once, [this] { m_Activator = std::make_unique<Activator>(); });
      return m_Activator.get();
    }

  private:
    std::once_flag m_Once;
    std::unique_ptr<Activator> m_Activator;
  };
} // namespace us

/** Makes _ActivatorType the activator of the module this file is compiled
 *  into: exports the C entry _us_module_activator_instance_<Module>, which
 *  returns the module's one activator, and queues the module for activation
 *  when the library is loaded. Use once per module, at global scope.
 *
 *  The initializer is defined after the instance, so at unload it is destroyed
 *  first and Unload still finds the activator alive. */
#define US_EXPORT_MODULE_ACTIVATOR(_ActivatorType)                                                       \
  extern "C" US_ABI_EXPORT ::us::ModuleActivator *US_CONCAT(_us_module_activator_instance_, US_MODULE_NAME)(); \
  namespace                                                                                              \
  {                                                                                                      \
    ::us::ModuleActivatorInstance<_ActivatorType> us_module_activator_instance;                          \
    const ::us::ModuleInitializer us_module_initializer(                                                 \
      US_STR(US_MODULE_NAME), &US_CONCAT(_us_module_activator_instance_, US_MODULE_NAME));               \
  }                                                                                                      \
  extern "C" US_ABI_EXPORT ::us::ModuleActivator *US_CONCAT(_us_module_activator_instance_, US_MODULE_NAME)()  \
  {                                                                                                      \
    return us_module_activator_instance.Get();                                                           \
  }

#endif
