#ifndef usGetModuleContext_h
#define usGetModuleContext_h

#include "usGlobalConfig.h"
#include "usModuleRegistry.h"

#ifndef US_MODULE_NAME
#error "US_MODULE_NAME is not defined: build this target with vorn_add_module, vorn_add_app, vorn_add_plugin or vorn_add_test"
#endif

namespace us
{
  class ModuleContext;

  /** The context of the module whose code calls this. It has internal linkage
   *  on purpose: each library compiles its own copy with its own
   *  US_MODULE_NAME, so the dynamic linker can never merge the copies of two
   *  libraries into one (as it would merge an inline function). */
  static inline ModuleContext *GetModuleContext()
  {
    static ModuleContext *const context = ModuleRegistry::GetModuleContext(US_STR(US_MODULE_NAME));
    return context;
  }
} // namespace us

#endif
