/*
 * Adds the fiber bundle mappers and their display defaults to the core object factory. A
 * file-level object registers the factory when the library loads and withdraws it at unload. Nodes
 * without a FiberBundle are turned away before the mapper hook is called.
 */
#include "vornFiberBundleObjectFactory.h"

#include "vornCoreObjectFactory.h"
#include "vornDataNode.h"
#include "vornFiberBundleMapperHook.h"

#include <cstring>

namespace
{
  bool HoldsFiberBundle(const vorn::DataNode *node)
  {
    // False for a null node or one without data. The class name has to match exactly, so a
    // subclass that reports another name is not accepted.
    return node && node->GetData() && std::strcmp(node->GetData()->GetNameOfClass(), "FiberBundle") == 0;
  }
} // namespace

vorn::FiberBundleObjectFactory::FiberBundleObjectFactory()
{
  CreateFileExtensionsMap();
}

vorn::Mapper::Pointer vorn::FiberBundleObjectFactory::CreateMapper(DataNode *node, MapperSlotId slotId)
{
  if (!HoldsFiberBundle(node))
    return nullptr;
  // Tested before the hook is called, so an unsupported slot does not load the rendering
  // companion.
  if (slotId != Mapper::Standard2D && slotId != Mapper::Standard3D)
    return nullptr;
  Mapper::Pointer mapper = FiberBundleMapperHook::CreateMapper(slotId);
  if (mapper)
  {
    mapper->SetDataNode(node);
    // The mappers' library may have loaded only now, after the node got its
    // data: its defaults are added here (existing values stay).
    FiberBundleMapperHook::SetDefaultProperties(node);
  }
  return mapper;
}

void vorn::FiberBundleObjectFactory::SetDefaultProperties(DataNode *node)
{
  if (HoldsFiberBundle(node))
    FiberBundleMapperHook::SetDefaultProperties(node);
}

void vorn::FiberBundleObjectFactory::CreateFileExtensionsMap() {}

vorn::RegisterFiberBundleObjectFactory::RegisterFiberBundleObjectFactory()
  : m_Factory(FiberBundleObjectFactory::New())
{
  CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
}

vorn::RegisterFiberBundleObjectFactory::~RegisterFiberBundleObjectFactory()
{
  CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory);
}

namespace
{
  // Nothing refers to it by name: its constructor and destructor do the work.
  const vorn::RegisterFiberBundleObjectFactory registerFiberBundleObjectFactory;
}
