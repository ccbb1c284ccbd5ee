#ifndef vornDiffusionImageObjectFactory_h
#define vornDiffusionImageObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

namespace vorn
{
  /** The library's contribution to the core object factory: no mappers, no
   *  default properties, no extensions (the base's empty tables). Added while
   *  the library is loaded. */
  class DiffusionImageObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(DiffusionImageObjectFactory, CoreObjectFactoryBase);
    itkFactorylessNewMacro(Self);

    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;
    void SetDefaultProperties(DataNode *node) override;

  protected:
    DiffusionImageObjectFactory();
    void CreateFileExtensionsMap();
  };

  /** Adds a DiffusionImageObjectFactory to the core object factory for its
   *  own lifetime. */
  class RegisterDiffusionImageObjectFactory
  {
  public:
    RegisterDiffusionImageObjectFactory();
    ~RegisterDiffusionImageObjectFactory();
    RegisterDiffusionImageObjectFactory(const RegisterDiffusionImageObjectFactory &) = delete;
    RegisterDiffusionImageObjectFactory &operator=(const RegisterDiffusionImageObjectFactory &) = delete;

  private:
    DiffusionImageObjectFactory::Pointer m_Factory;
  };
} // namespace vorn

#endif
