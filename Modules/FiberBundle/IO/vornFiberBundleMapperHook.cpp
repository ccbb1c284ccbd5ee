#include "vornFiberBundleMapperHook.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionSlot<vorn::FiberBundleMapperHook::Functions> &MapperHookSlot()
  {
    static vorn::CompanionSlot<vorn::FiberBundleMapperHook::Functions> slot("VornFiberBundleRendering",
                                                                           "the fiber bundle mappers");
    return slot;
  }
} // namespace

vorn::Mapper::Pointer vorn::FiberBundleMapperHook::CreateMapper(MapperSlotId slotId)
{
  return MapperHookSlot().Get().createMapper(slotId);
}

void vorn::FiberBundleMapperHook::SetDefaultProperties(DataNode *node)
{
  if (const Functions *functions = MapperHookSlot().Installed())
    functions->setDefaultProperties(node);
}

void vorn::FiberBundleMapperHook::Install(const Functions &functions)
{
  MapperHookSlot().Install(functions);
}
