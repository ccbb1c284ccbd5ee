#include "usModuleActivator.h"
#include "usModuleContext.h"
#include "vornCoreServices.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"

namespace vorn
{
  /** Starts the core module: offers the built-in core services. Their
   *  registrations are withdrawn when the module stops; the objects live on. */
  class CoreActivator : public us::ModuleActivator
  {
  public:
    void Load(us::ModuleContext *context) override
    {
      context->RegisterService<PropertyDescriptions>(CoreServices::BuiltInPropertyDescriptions());
      context->RegisterService<PropertyPersistence>(CoreServices::BuiltInPropertyPersistence());
    }

    void Unload(us::ModuleContext *) override {}
  };
} // namespace vorn

US_EXPORT_MODULE_ACTIVATOR(vorn::CoreActivator)
