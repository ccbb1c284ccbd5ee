#ifndef usServiceRegistry_h
#define usServiceRegistry_h

#include "usServiceRecord.h"

#include <mutex>
#include <vector>

namespace us
{
  /** The process's one service registry, reached through the module contexts.
   *  It is never destroyed, so a library unloading late can still withdraw. */
  class ServiceRegistry
  {
  public:
    static ServiceRegistry &Instance();

    std::shared_ptr<ServiceRecord> Register(Module *module,
                                            const std::string &interfaceId,
                                            std::shared_ptr<void> object,
                                            const ServiceProperties &properties);

    /** Withdraws one registration; a withdrawn one is left alone. */
    void Unregister(const std::shared_ptr<ServiceRecord> &record);

    /** Withdraws everything the module still holds. */
    void UnregisterAll(const Module *module);

    /** The registrations under an interface id: highest ranking first, then in
     *  registration order. */
    std::vector<std::shared_ptr<const ServiceRecord>> Find(const std::string &interfaceId) const;

    /** The object of a registration that is still in force, else null. */
    std::shared_ptr<void> GetObject(const ServiceRecord &record) const;

    bool IsRegistered(const ServiceRecord &record) const;

  private:
    ServiceRegistry() = default;

    mutable std::mutex m_Mutex;
    std::vector<std::shared_ptr<ServiceRecord>> m_Records;
    long m_NextId = 1;
  };
} // namespace us

#endif
