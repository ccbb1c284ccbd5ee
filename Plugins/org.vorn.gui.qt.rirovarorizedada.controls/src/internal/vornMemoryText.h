#ifndef vornMemoryText_h
#define vornMemoryText_h

#include <cstddef>
#include <string>

namespace vorn
{
  /** The memory texts of the DICOM import's log records. */
  namespace MemoryText
  {
    /** Bytes in B, KB, MB or GB with 2 decimals: the unit steps up while the
     *  value is at least 1000, dividing by 1024 (so 1000 bytes are "0.98 KB"). */
    std::string FormatMemorySize(std::size_t bytes);
    /** "12.50 %". */
    std::string FormatPercentage(double value);
    /** FormatMemorySize(bytes) + " (" + FormatPercentage(percent) + ")". */
    std::string FormatMemoryUsage(std::size_t bytes, double percent);
  } // namespace MemoryText
} // namespace vorn

#endif
