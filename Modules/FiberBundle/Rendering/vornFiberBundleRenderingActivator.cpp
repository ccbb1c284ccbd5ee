// The fiber bundle library's mappers live here, so that only programs that
// draw load VTK's rendering side; the bundle library's object factory finds
// them through this library's entry point.

#include "vornDataNode.h"
#include "vornFiberBundleMapper2D.h"
#include "vornFiberBundleMapper3D.h"
#include "vornFiberBundleMapperHook.h"

namespace
{
  vorn::Mapper::Pointer CreateFiberBundleMapper(vorn::MapperSlotId slotId)
  {
    if (slotId == vorn::Mapper::Standard2D)
      return vorn::FiberBundleMapper2D::New().GetPointer();
    if (slotId == vorn::Mapper::Standard3D)
      return vorn::FiberBundleMapper3D::New().GetPointer();
    return nullptr;
  }

  void SetFiberBundleDefaultProperties(vorn::DataNode *node)
  {
    vorn::FiberBundleMapper3D::SetDefaultProperties(node, nullptr, false);
    vorn::FiberBundleMapper2D::SetDefaultProperties(node, nullptr, false);
  }
} // namespace

const vorn::FiberBundleMapperHook::Functions *vornFiberBundleMapperFunctions()
{
  static const vorn::FiberBundleMapperHook::Functions functions{&CreateFiberBundleMapper,
                                                                &SetFiberBundleDefaultProperties};
  return &functions;
}
