#ifndef usServiceRecord_h
#define usServiceRecord_h

#include "usServiceProperties.h"

#include <memory>
#include <string>

namespace us
{
  class Module;

  /** One registration in the service registry. Everything but the
   *  registered flag is fixed when it is made; the flag is guarded by the
   *  registry's mutex. */
  struct ServiceRecord
  {
    long id = 0;
    std::string interfaceId;
    std::shared_ptr<void> object;
    ServiceProperties properties;
    int ranking = 0;
    Module *module = nullptr;
    bool registered = true;
  };
} // namespace us

#endif
