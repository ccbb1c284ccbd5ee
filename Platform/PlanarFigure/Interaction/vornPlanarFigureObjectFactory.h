#ifndef vornPlanarFigureObjectFactory_h
#define vornPlanarFigureObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

namespace vorn
{
  /** The mappers of planar figures: PlanarFigureMapper2D in the 2-D slot,
   *  PlanarFigureMapper3D in the 3-D slot. Added to the core object factory
   *  while this library is loaded. */
  class PlanarFigureObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(PlanarFigureObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;

  protected:
    PlanarFigureObjectFactory();
    ~PlanarFigureObjectFactory() override;
  };
} // namespace vorn

#endif
