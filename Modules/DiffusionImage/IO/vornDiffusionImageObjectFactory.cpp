/*
 * A namespace-scope object adds one factory to the core object factory when it is constructed and
 * removes it when destroyed; the factory returns no mapper and sets no properties.
 */
#include "vornDiffusionImageObjectFactory.h"

#include "vornCoreObjectFactory.h"

vorn::DiffusionImageObjectFactory::DiffusionImageObjectFactory()
{
  // Shared by all instances, so the map is set up once per process.
  static bool alreadyDone = false;
  if (!alreadyDone)
  {
    CreateFileExtensionsMap();
    alreadyDone = true;
  }
}

vorn::Mapper::Pointer vorn::DiffusionImageObjectFactory::CreateMapper(DataNode *, MapperSlotId)
{
  return nullptr;
}

void vorn::DiffusionImageObjectFactory::SetDefaultProperties(DataNode *) {}

void vorn::DiffusionImageObjectFactory::CreateFileExtensionsMap() {}

vorn::RegisterDiffusionImageObjectFactory::RegisterDiffusionImageObjectFactory()
  : m_Factory(DiffusionImageObjectFactory::New())
{
  CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
}

vorn::RegisterDiffusionImageObjectFactory::~RegisterDiffusionImageObjectFactory()
{
  // m_Factory has held its reference since construction, so the instance removed is the one added.
  CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory);
}

namespace
{
  const vorn::RegisterDiffusionImageObjectFactory registerDiffusionImageObjectFactory;
}
