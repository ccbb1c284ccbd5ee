#ifndef vornDiffusionCoreObjectFactory_h
#define vornDiffusionCoreObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

namespace vorn
{
  /** Mappers and default display properties of the model images, by exact
   *  class name: "OdfImage", "TensorImage" and "ShImage" get a CompositeMapper
   *  in the 2-D slot (its CopyImageMapper2D also becomes the node's mapper of
   *  slot 3) and a VolumeMapperVtkSmart3D in the 3-D slot; "PeakImage" gets
   *  the 2-D and 3-D peak mappers. Other data, nodes without data and other
   *  slots get nothing. The extension tables stay empty: files open and save
   *  through the mime types. */
  class DiffusionCoreObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(DiffusionCoreObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    /** The slot of the composite's image mapper. */
    static constexpr MapperSlotId ImageMapperSlot = 3;

    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;
    /** ODF, SH, tensor: the ODF mapper's, the image mapper's, an
     *  "opaclevelwindow" (level 127.5, window 255 on 0 .. 255) and the volume
     *  mapper's defaults; peaks: the 3-D then the 2-D peak mapper's. Values the
     *  node has are kept, except what the ODF mapper sets. */
    void SetDefaultProperties(DataNode *node) override;

  protected:
    DiffusionCoreObjectFactory();
    ~DiffusionCoreObjectFactory() override;
    void CreateFileExtensionsMap() {}
  };

  /** Adds a DiffusionCoreObjectFactory to the core object factory for its own
   *  lifetime; the library holds one from load to unload. */
  struct RegisterDiffusionCoreObjectFactory
  {
    RegisterDiffusionCoreObjectFactory();
    ~RegisterDiffusionCoreObjectFactory();
    RegisterDiffusionCoreObjectFactory(const RegisterDiffusionCoreObjectFactory &) = delete;
    RegisterDiffusionCoreObjectFactory &operator=(const RegisterDiffusionCoreObjectFactory &) = delete;

    DiffusionCoreObjectFactory::Pointer m_Factory;
  };
} // namespace vorn

#endif
