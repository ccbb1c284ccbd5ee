/*
 * Answers each getter through one lookup: the service found through the caller's module context,
 * else the built-in object. The built-in is an argument of Lookup, so the first call creates it
 * even when a registered service is returned.
 */
#include "vornCoreServices.h"

#include "usModuleContext.h"
#include "vornPropertyDescriptions.h"
#include "vornPropertyPersistence.h"

namespace
{
  template <class Service>
  Service *Lookup(us::ModuleContext *context, Service *builtIn)
  {
    if (context)
      if (Service *service = context->GetService(context->GetServiceReference<Service>()))
        return service;
    return builtIn;
  }
} // namespace

vorn::PropertyDescriptions *vorn::CoreServices::GetPropertyDescriptions(us::ModuleContext *context)
{
  return Lookup(context, BuiltInPropertyDescriptions());
}

vorn::PropertyPersistence *vorn::CoreServices::GetPropertyPersistence(us::ModuleContext *context)
{
  return Lookup(context, BuiltInPropertyPersistence());
}

vorn::PropertyDescriptions *vorn::CoreServices::BuiltInPropertyDescriptions()
{
  // The local static is initialised once, on first use, even when several threads or another
  // static's constructor ask for it.
  static PropertyDescriptions *descriptions = new PropertyDescriptions;
  return descriptions;
}

vorn::PropertyPersistence *vorn::CoreServices::BuiltInPropertyPersistence()
{
  static PropertyPersistence *persistence = new PropertyPersistence;
  return persistence;
}
