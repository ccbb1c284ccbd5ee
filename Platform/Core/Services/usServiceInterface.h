#ifndef usServiceInterface_h
#define usServiceInterface_h

#include <memory>

namespace us
{
  /** What the registry needs to know of a service interface: its id, and how a
   *  registered object is kept. Declared for each interface with one of the
   *  two macros below, at global namespace scope; an interface without it
   *  cannot be registered or looked up. */
  template <class Interface>
  struct ServiceInterfaceTraits;
} // namespace us

#define US_SERVICE_INTERFACE_TRAITS_(_Interface, _Id, _Kept)                                 \
  namespace us                                                                               \
  {                                                                                          \
    template <>                                                                              \
    struct ServiceInterfaceTraits<_Interface>                                                \
    {                                                                                        \
      static const char *Id() { return _Id; }                                                \
      static std::shared_ptr<_Interface> Keep(_Interface *service) { return _Kept; }         \
    };                                                                                       \
  }

/** The registry keeps a pointer to the registered object; its owner must keep
 *  it alive until the registration is withdrawn. */
#define US_DECLARE_SERVICE_INTERFACE(_Interface, _Id) \
  US_SERVICE_INTERFACE_TRAITS_(_Interface, _Id, std::shared_ptr<_Interface>(service, [](_Interface *) {}))

/** The registry keeps its own copy (Clone()) of the registered object, so the
 *  caller may delete its object at any time; the copy lives until the
 *  registration is withdrawn and the last lookup that holds it lets go. */
#define US_DECLARE_CLONED_SERVICE_INTERFACE(_Interface, _Id) \
  US_SERVICE_INTERFACE_TRAITS_(_Interface, _Id, std::shared_ptr<_Interface>(service->Clone()))

#endif
