#ifndef vornCoreObjectFactory_h
#define vornCoreObjectFactory_h

#include "vornCoreObjectFactoryBase.h"

#include <mutex>
#include <vector>

namespace vorn
{
  /** The process's one object factory: it asks the factories that modules
   *  added. Thread-safe; never destroyed, so libraries may remove their
   *  factories from their static destructors. */
  class CoreObjectFactory : public CoreObjectFactoryBase
  {
  public:
    vornClassMacro(CoreObjectFactory, CoreObjectFactoryBase);

    using FactoryList = std::vector<CoreObjectFactoryBase::Pointer>;

    static Pointer GetInstance();

    /** Adds a factory (null and one already added are ignored). */
    void RegisterExtraFactory(CoreObjectFactoryBase *factory);
    /** Removes a factory; one that was not added is ignored. */
    void UnRegisterExtraFactory(CoreObjectFactoryBase *factory);
    /** The added factories, in the order they were added. */
    FactoryList GetExtraFactories() const;

    /** The first mapper an added factory creates, in the order they were added. */
    Mapper::Pointer CreateMapper(DataNode *node, MapperSlotId slotId) override;
    /** Every added factory sets its defaults, in the order they were added. */
    void SetDefaultProperties(DataNode *node) override;

    /** The tables of every added factory, joined. */
    std::string GetFileExtensions() override;
    MultimapType GetFileExtensionsMap() override;
    std::string GetSaveFileExtensions() override;
    MultimapType GetSaveFileExtensionsMap() override;

  protected:
    CoreObjectFactory();
    ~CoreObjectFactory() override;

  private:
    mutable std::mutex m_Mutex;
    FactoryList m_ExtraFactories;
  };
} // namespace vorn

#endif
