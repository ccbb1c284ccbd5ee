#ifndef vornFiberBundleObjectFactory_h
#define vornFiberBundleObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

namespace vorn
{
  /** The module's contribution to the core object factory: the mappers and
   *  default display properties of "FiberBundle" nodes. Files are opened and
   *  saved through the mime types, so the extension tables stay empty. */
  class FiberBundleObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(FiberBundleObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    /** Slots Mapper::Standard2D and Mapper::Standard3D of a node holding a
     *  FiberBundle; null for other data and other slots. */
    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;
    /** Fiber bundle nodes only; values already set are kept. */
    void SetDefaultProperties(DataNode *node) override;

  protected:
    FiberBundleObjectFactory();
    void CreateFileExtensionsMap();
  };

  /** Adds a FiberBundleObjectFactory to the core object factory for its own
   *  lifetime; the library holds one from load to unload. */
  struct RegisterFiberBundleObjectFactory
  {
    RegisterFiberBundleObjectFactory();
    ~RegisterFiberBundleObjectFactory();
    RegisterFiberBundleObjectFactory(const RegisterFiberBundleObjectFactory &) = delete;
    RegisterFiberBundleObjectFactory &operator=(const RegisterFiberBundleObjectFactory &) = delete;

    FiberBundleObjectFactory::Pointer m_Factory;
  };
} // namespace vorn

#endif
