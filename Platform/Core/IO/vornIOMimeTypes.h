#ifndef vornIOMimeTypes_h
#define vornIOMimeTypes_h

#include <string>

namespace vorn
{
  /** Names shared by the mime types of the toolkit and its modules. */
  class IOMimeTypes
  {
  public:
    /** "application/vnd.vorn": the prefix of the toolkit's own mime-type names. */
    static std::string DEFAULT_BASE_NAME();
  };
} // namespace vorn

#endif
