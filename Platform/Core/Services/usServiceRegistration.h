#ifndef usServiceRegistration_h
#define usServiceRegistration_h

#include "usServiceReference.h"
#include "usServiceRegistrationBase.h"

namespace us
{
  /** The handle of a registration of a service of the interface I. */
  template <class I>
  class ServiceRegistration : public ServiceRegistrationBase
  {
  public:
    ServiceRegistration() = default;
    explicit ServiceRegistration(const ServiceRegistrationBase &base) : ServiceRegistrationBase(base) {}

    ServiceReference<I> GetReference() const { return ServiceReference<I>(GetReferenceBase()); }
  };
} // namespace us

#endif
