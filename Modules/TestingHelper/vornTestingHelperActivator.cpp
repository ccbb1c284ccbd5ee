// The library is the module "VornTestingHelper" (the name its log records
// carry); it has nothing to start.

#include <usModuleActivator.h>

US_EXPORT_MODULE_ACTIVATOR(us::NoOpModuleActivator)
