#ifndef usServiceProperties_h
#define usServiceProperties_h

#include "usAny.h"

#include <map>
#include <string>

namespace us
{
  /** The properties a service is registered with, by key. */
  using ServiceProperties = std::map<std::string, Any>;

  /** Property keys the registry knows. */
  namespace ServiceConstants
  {
    /** "service.ranking": an int; higher ranked services come first in lookups.
     *  A missing or non-int ranking counts as 0. */
    const std::string &SERVICE_RANKING();

    /** "objectclass": the interface id the service was registered under (set by the registry). */
    const std::string &OBJECTCLASS();

    /** "service.id": a long, rising with each registration (set by the registry). */
    const std::string &SERVICE_ID();
  } // namespace ServiceConstants
} // namespace us

#endif
