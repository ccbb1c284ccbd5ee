#ifndef vornMemoryUtilities_h
#define vornMemoryUtilities_h

#include <cstddef>

namespace vorn
{
  /** Memory figures of the running process and the machine (Linux). */
  class MemoryUtilities
  {
  public:
    /** The resident memory of this process in bytes (/proc/self/statm); 0 when it cannot be read. */
    static std::size_t GetProcessMemoryUsage();
    /** The machine's physical memory in bytes (sysconf); 0 when it is unknown. */
    static std::size_t GetTotalSizeOfPhysicalRam();
  };
} // namespace vorn

#endif
