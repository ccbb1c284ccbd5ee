#include "vornFiberBundleMapperHook.h"

// HOOK: the 2-D mapper (slot Standard2D) and the 3-D mapper (slot Standard3D)
// and their SetDefaultProperties(node, nullptr, false) calls go here.
vorn::Mapper::Pointer vorn::FiberBundleMapperHook::CreateMapper(MapperSlotId)
{
  return nullptr;
}

void vorn::FiberBundleMapperHook::SetDefaultProperties(DataNode *) {}
