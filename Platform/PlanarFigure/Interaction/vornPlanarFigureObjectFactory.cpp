/*
 * Ties a planar figure mapper factory to the lifetime of one file-scope object, which registers it
 * when constructed and unregisters it when destroyed, and creates the mapper that fits a node and
 * slot.
 */
#include "vornPlanarFigureObjectFactory.h"

#include "vornCoreObjectFactory.h"
#include "vornDataNode.h"
#include "vornPlanarFigure.h"
#include "vornPlanarFigureMapper2D.h"
#include "vornPlanarFigureMapper3D.h"

namespace
{
  struct RegisterPlanarFigureObjectFactory
  {
    RegisterPlanarFigureObjectFactory() : m_Factory(vorn::PlanarFigureObjectFactory::New())
    {
      vorn::CoreObjectFactory::GetInstance()->RegisterExtraFactory(m_Factory);
    }
    ~RegisterPlanarFigureObjectFactory() { vorn::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(m_Factory); }
    vorn::PlanarFigureObjectFactory::Pointer m_Factory;
  };
  const RegisterPlanarFigureObjectFactory registerPlanarFigureObjectFactory;
} // namespace

vorn::PlanarFigureObjectFactory::PlanarFigureObjectFactory() = default;

vorn::PlanarFigureObjectFactory::~PlanarFigureObjectFactory() = default;

vorn::Mapper::Pointer vorn::PlanarFigureObjectFactory::CreateMapper(DataNode *node, MapperSlotId slotId)
{
  // The cast also gives null for a node without data, so the node gets no mapper from here.
  if (!node || !dynamic_cast<PlanarFigure *>(node->GetData()))
    return nullptr;
  Mapper::Pointer mapper;
  if (slotId == Mapper::Standard2D)
    mapper = PlanarFigureMapper2D::New().GetPointer();
  else if (slotId == Mapper::Standard3D)
    mapper = PlanarFigureMapper3D::New().GetPointer();
  // A slot other than these two leaves the mapper null, which is returned as it is.
  if (mapper)
    mapper->SetDataNode(node);
  return mapper;
}
