/*
 * Formats byte counts and percentages as text with two decimals, using one shared number
 * formatter.
 */
#include "vornMemoryText.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
  std::string Fixed2(double value)
  {
    std::ostringstream text;
    // Keeps the decimal point and omits digit grouping, whatever the global C++ locale is.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << value;
    return text.str();
  }
} // namespace

std::string vorn::MemoryText::FormatMemorySize(std::size_t bytes)
{
  static const char *const units[] = {"B", "KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  unsigned int unit = 0;
  // 1500000 bytes become 1464.84 KB and then 1.43 MB; beyond GB the number just grows.
  while (value >= 1000 && unit < 3)
  {
    value *= 1.0 / 1024;
    ++unit;
  }
  return Fixed2(value) + " " + units[unit];
}

std::string vorn::MemoryText::FormatPercentage(double value)
{
  return Fixed2(value) + " %";
}

std::string vorn::MemoryText::FormatMemoryUsage(std::size_t bytes, double percent)
{
  return FormatMemorySize(bytes) + " (" + FormatPercentage(percent) + ")";
}
