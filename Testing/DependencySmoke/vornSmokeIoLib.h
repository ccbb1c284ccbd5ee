#ifndef vornSmokeIoLib_h
#define vornSmokeIoLib_h

#include <string>

namespace vorn
{
  namespace smoke
  {
    /** Writes a small 3-D short image with a known pattern, geometry and
     *  compression to `path` and reads it back with ITK's file reader and
     *  writer; returns an empty string on success, else what differed. */
    std::string WriteAndReadBack(const std::string &path);
  } // namespace smoke
} // namespace vorn

#endif
