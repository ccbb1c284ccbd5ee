/*
 * Forwards mapper creation and default properties to the rendering companion through one shared
 * interface object. CreateMapper uses Get, which may load the library; SetDefaultProperties uses
 * IfLoaded, so giving a node its defaults does not pull in VTK rendering.
 */
#include "vornFiberBundleMapperHook.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionInterface<vorn::FiberBundleMapperHook::Functions> &MapperFunctions()
  {
    static auto functions = VORN_COMPANION_INTERFACE(vorn::FiberBundleMapperHook::Functions,
                                                     "VornFiberBundleRendering",
                                                     vornFiberBundleMapperFunctions,
                                                     "fiber bundle mappers");
    return functions;
  }
} // namespace

vorn::Mapper::Pointer vorn::FiberBundleMapperHook::CreateMapper(MapperSlotId slotId)
{
  return MapperFunctions().Get().createMapper(slotId);
}

void vorn::FiberBundleMapperHook::SetDefaultProperties(DataNode *node)
{
  if (const Functions *functions = MapperFunctions().IfLoaded())
    functions->setDefaultProperties(node);
}
