/*
 * Gives memory figures in bytes by multiplying page counts from the proc file system or sysconf by
 * the page size.
 */
#include "vornMemoryUtilities.h"

#include <fstream>

#include <unistd.h>

std::size_t vorn::MemoryUtilities::GetProcessMemoryUsage()
{
  // statm: total program size, then the resident set, both in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  if (!(statm >> size >> resident))
    return 0;
  // sysconf returns -1 on failure, which the cast would turn into a huge size, hence the sign test
  // first.
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? resident * static_cast<std::size_t>(page) : 0;
}

std::size_t vorn::MemoryUtilities::GetTotalSizeOfPhysicalRam()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0)
    return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}
