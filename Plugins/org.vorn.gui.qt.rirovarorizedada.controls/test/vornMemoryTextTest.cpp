// The memory texts of the DICOM import.
#include "vornMemoryText.h"

#include <gtest/gtest.h>

TEST(MemoryText, UnitsStepAtOneThousandAndDivideBy1024)
{
  using vorn::MemoryText::FormatMemorySize;
  // The unit is chosen before rounding: 1023999 / 1024 is 999.999, still below 1000, so it stays
  // in KB and prints as 1000.00. One byte more gives exactly 1000 and moves to MB. GB is the last
  // step here, so 2^40 stays 1024.00 GB.
  const std::pair<std::size_t, const char *> cases[] = {{0, "0.00 B"},
                                                        {999, "999.00 B"},
                                                        {1000, "0.98 KB"},
                                                        {1023999, "1000.00 KB"},
                                                        {1024000, "0.98 MB"},
                                                        {std::size_t(1) << 30, "1.00 GB"},
                                                        {std::size_t(1) << 40, "1024.00 GB"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.second, FormatMemorySize(c.first)) << c.first;
  // The argument is already a percentage: 0.0123 prints as 0.01 %.
  EXPECT_EQ("12.50 %", vorn::MemoryText::FormatPercentage(12.5));
  EXPECT_EQ("999.00 B (0.01 %)", vorn::MemoryText::FormatMemoryUsage(999, 0.0123));
}
