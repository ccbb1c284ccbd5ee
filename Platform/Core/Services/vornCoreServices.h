#ifndef vornCoreServices_h
#define vornCoreServices_h

#include "usGetModuleContext.h"

namespace us
{
  class ModuleContext;
}

namespace vorn
{
  class PropertyDescriptions;
  class PropertyPersistence;

  /** Access to the services of the toolkit core. Each getter returns the
   *  highest ranked service of its kind seen from the caller's module context;
   *  the core module registers the built-in ones when it loads. The result is
   *  never null: without a registered service (before the first query started
   *  the modules, or after the core module stopped) the built-in one serves. */
  class CoreServices
  {
  public:
    static PropertyDescriptions *GetPropertyDescriptions(us::ModuleContext *context = us::GetModuleContext());
    static PropertyPersistence *GetPropertyPersistence(us::ModuleContext *context = us::GetModuleContext());

  private:
    friend class CoreActivator;

    // Never destroyed, so modules may use them from their static destructors.
    static PropertyDescriptions *BuiltInPropertyDescriptions();
    static PropertyPersistence *BuiltInPropertyPersistence();
  };
} // namespace vorn

#endif
