#include "vornFiberBundleMapperHook.h"

#include "vornCompanionLibrary.h"

namespace
{
  vorn::CompanionSlot<vorn::FiberBundleMapperHook::Functions> &Slot()
  {
    static vorn::CompanionSlot<vorn::FiberBundleMapperHook::Functions> slot("VornFiberBundleRendering",
                                                                           "the fiber bundle mappers");
    return slot;
  }
} // namespace

vorn::Mapper::Pointer vorn::FiberBundleMapperHook::CreateMapper(MapperSlotId slotId)
{
  return Slot().Get().createMapper(slotId);
}

void vorn::FiberBundleMapperHook::SetDefaultProperties(DataNode *node)
{
  if (const Functions *functions = Slot().Installed())
    functions->setDefaultProperties(node);
}

void vorn::FiberBundleMapperHook::Install(const Functions &functions)
{
  Slot().Install(functions);
}
