/*
 * Registers a factory with the core object factory during static initialisation and takes it out
 * again at static destruction. CreateMapper picks a mapper by the node's data and the slot,
 * testing surfaces first, then point sets, then plain images. SetDefaultProperties acts on plain
 * images only.
 */
#include "vornRenderingObjectFactory.h"

#include "vornCoreObjectFactory.h"
#include "vornDataNode.h"
#include "vornImageVtkMapper2D.h"
#include "vornPointSet.h"
#include "vornPointSetVtkMapper2D.h"
#include "vornPointSetVtkMapper3D.h"
#include "vornSurface.h"
#include "vornSurfaceVtkMapper2D.h"
#include "vornSurfaceVtkMapper3D.h"
#include "vornVolumeMapperVtkSmart3D.h"

#include <cstring>

namespace
{
  bool HoldsPlainImage(const vorn::DataNode *node)
  {
    // Compares the exact class name, so a class derived from Image that reports its own name is
    // not accepted, whereas the dynamic_cast tests in CreateMapper also accept derived classes.
    return node != nullptr && node->GetData() != nullptr && std::strcmp(node->GetData()->GetNameOfClass(), "Image") == 0;
  }

  struct RegisterRenderingObjectFactory
  {
    RegisterRenderingObjectFactory() : m_Factory(vorn::RenderingObjectFactory::New())
    {
      vorn::CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
    }
    ~RegisterRenderingObjectFactory() { vorn::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory); }
    // This reference keeps the factory alive until the destructor has unregistered it.
    vorn::RenderingObjectFactory::Pointer m_Factory;
  };
  const RegisterRenderingObjectFactory registerRenderingObjectFactory;
} // namespace

vorn::RenderingObjectFactory::RenderingObjectFactory() = default;

vorn::RenderingObjectFactory::~RenderingObjectFactory() = default;

vorn::Mapper::Pointer vorn::RenderingObjectFactory::CreateMapper(DataNode *node, MapperSlotId slotId)
{
  Mapper::Pointer mapper;
  if (node && dynamic_cast<Surface *>(node->GetData()))
  {
    // The temporary from New lives until the end of the statement, by which time mapper holds its
    // own reference.
    if (slotId == Mapper::Standard2D)
      mapper = SurfaceVtkMapper2D::New().GetPointer();
    else if (slotId == Mapper::Standard3D)
      mapper = SurfaceVtkMapper3D::New().GetPointer();
    // A slot other than the two standard ones leaves the mapper null, and null is returned.
    if (mapper)
      mapper->SetDataNode(node);
    return mapper;
  }
  if (node && dynamic_cast<PointSet *>(node->GetData()))
  {
    if (slotId == Mapper::Standard2D)
      mapper = PointSetVtkMapper2D::New().GetPointer();
    else if (slotId == Mapper::Standard3D)
      mapper = PointSetVtkMapper3D::New().GetPointer();
    if (mapper)
      mapper->SetDataNode(node);
    return mapper;
  }
  // Also catches a null node and a node without data, which fail both casts above.
  if (!HoldsPlainImage(node))
    return nullptr;
  if (slotId == Mapper::Standard2D)
    mapper = ImageVtkMapper2D::New().GetPointer();
  else if (slotId == Mapper::Standard3D)
    mapper = VolumeMapperVtkSmart3D::New().GetPointer();
  if (mapper)
    mapper->SetDataNode(node);
  return mapper;
}

void vorn::RenderingObjectFactory::SetDefaultProperties(DataNode *node)
{
  if (!HoldsPlainImage(node))
    return;
  ImageVtkMapper2D::SetDefaultProperties(node, nullptr, false);
  VolumeMapperVtkSmart3D::SetDefaultProperties(node, nullptr, false);
}
