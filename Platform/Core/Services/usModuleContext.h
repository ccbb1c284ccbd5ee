#ifndef usModuleContext_h
#define usModuleContext_h

#include "usServiceInterface.h"
#include "usServiceProperties.h"
#include "usServiceReference.h"
#include "usServiceRegistration.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace us
{
  class Module;

  /** A module's access to the service registry. Services registered through a
   *  context belong to its module and are withdrawn when the module stops.
   *  Lookups see the services of every module. */
  class ModuleContext
  {
  public:
    Module *GetModule() const { return m_Module; }

    /** Registers service under the interface I. The registry keeps the pointer,
     *  or a clone for interfaces declared with US_DECLARE_CLONED_SERVICE_INTERFACE.
     *  Throws std::invalid_argument for a null service. */
    template <class I>
    ServiceRegistration<I> RegisterService(I *service, const ServiceProperties &properties = ServiceProperties())
    {
      if (!service)
        throw std::invalid_argument(std::string("Cannot register a null service as ") + ServiceInterfaceTraits<I>::Id());
      std::shared_ptr<I> kept = ServiceInterfaceTraits<I>::Keep(service);
      return ServiceRegistration<I>(
        RegisterServiceBase(ServiceInterfaceTraits<I>::Id(), std::static_pointer_cast<void>(kept), properties));
    }

    /** The services of the interface I: highest ranking first, then in
     *  registration order. */
    template <class I>
    std::vector<ServiceReference<I>> GetServiceReferences()
    {
      std::vector<ServiceReference<I>> references;
      for (const ServiceReferenceBase &base : GetServiceReferencesBase(ServiceInterfaceTraits<I>::Id()))
        references.emplace_back(base);
      return references;
    }

    /** The first service of GetServiceReferences, or an empty reference. */
    template <class I>
    ServiceReference<I> GetServiceReference()
    {
      auto references = GetServiceReferences<I>();
      return references.empty() ? ServiceReference<I>() : references.front();
    }

    /** The service object, or null when the reference is empty or withdrawn.
     *  The pointer is valid as long as the service stays registered. */
    template <class I>
    I *GetService(const ServiceReference<I> &reference)
    {
      return static_cast<I *>(GetServiceObject(reference).get());
    }

    /** Like GetService, but keeps a copy the registry owns (a cloned service)
     *  alive for as long as the result is held, even past its withdrawal. */
    template <class I>
    std::shared_ptr<I> GetSharedService(const ServiceReference<I> &reference)
    {
      return std::static_pointer_cast<I>(GetServiceObject(reference));
    }

  private:
    friend class Module;
    explicit ModuleContext(Module *module) : m_Module(module) {}

    ServiceRegistrationBase RegisterServiceBase(const std::string &interfaceId,
                                                std::shared_ptr<void> object,
                                                const ServiceProperties &properties);
    std::vector<ServiceReferenceBase> GetServiceReferencesBase(const std::string &interfaceId);
    std::shared_ptr<void> GetServiceObject(const ServiceReferenceBase &reference);

    Module *m_Module;
  };
} // namespace us

#endif
