#ifndef usServiceReferenceBase_h
#define usServiceReferenceBase_h

#include "usAny.h"

#include <memory>
#include <string>

namespace us
{
  class Module;
  struct ServiceRecord;

  /** Points to one registration found by a lookup. It stays usable after the
   *  service is withdrawn: its properties remain readable, while
   *  ModuleContext::GetService then gives null. */
  class ServiceReferenceBase
  {
  public:
    ServiceReferenceBase() = default;

    /** Whether the reference points to a registration at all. */
    explicit operator bool() const { return m_Record != nullptr; }

    /** A property the service was registered with; empty when it has none. */
    Any GetProperty(const std::string &key) const;

    /** The module whose context registered the service. */
    Module *GetModule() const;

    /** Whether the registration is still in force. */
    bool IsRegistered() const;

    bool operator==(const ServiceReferenceBase &other) const { return m_Record == other.m_Record; }
    bool operator!=(const ServiceReferenceBase &other) const { return m_Record != other.m_Record; }

  protected:
    friend class ModuleContext;
    friend class ServiceRegistrationBase;

    explicit ServiceReferenceBase(std::shared_ptr<const ServiceRecord> record) : m_Record(std::move(record)) {}

    std::shared_ptr<const ServiceRecord> m_Record;
  };
} // namespace us

#endif
