#ifndef vornRenderingObjectFactory_h
#define vornRenderingObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

namespace vorn
{
  /** The mappers and default display properties of plain images (data of
   *  class "Image"): ImageVtkMapper2D in the 2-D slot, VolumeMapperVtkSmart3D
   *  in the 3-D slot. Added to the core object factory while the rendering
   *  library is loaded. */
  class RenderingObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(RenderingObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;
    void SetDefaultProperties(DataNode *node) override;

  protected:
    RenderingObjectFactory();
    ~RenderingObjectFactory() override;
  };
} // namespace vorn

#endif
