#ifndef usServiceReference_h
#define usServiceReference_h

#include "usServiceReferenceBase.h"

namespace us
{
  /** A reference to a service of the interface I. */
  template <class I>
  class ServiceReference : public ServiceReferenceBase
  {
  public:
    ServiceReference() = default;
    explicit ServiceReference(const ServiceReferenceBase &base) : ServiceReferenceBase(base) {}
  };
} // namespace us

#endif
