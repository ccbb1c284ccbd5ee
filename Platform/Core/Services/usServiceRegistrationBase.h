#ifndef usServiceRegistrationBase_h
#define usServiceRegistrationBase_h

#include "usServiceReferenceBase.h"

#include <memory>

namespace us
{
  struct ServiceRecord;

  /** The handle of one registration. Copies share the registration. Dropping
   *  every copy leaves the service registered (its module's unload withdraws
   *  it); Unregister withdraws it, and a second Unregister does nothing. */
  class ServiceRegistrationBase
  {
  public:
    ServiceRegistrationBase() = default;

    /** Whether the handle belongs to a registration (withdrawn or not). */
    explicit operator bool() const { return m_Record != nullptr; }

    void Unregister();

    /** A reference to the registration; an empty one for an empty handle. */
    ServiceReferenceBase GetReferenceBase() const;

  protected:
    friend class ModuleContext;

    explicit ServiceRegistrationBase(std::shared_ptr<ServiceRecord> record) : m_Record(std::move(record)) {}

    std::shared_ptr<ServiceRecord> m_Record;
  };
} // namespace us

#endif
