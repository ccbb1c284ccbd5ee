// The process and machine memory figures.
#include "vornMemoryUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(MemoryUtilities, ResidentMemoryGrowsWithTouchedPagesAndStaysBelowTheRam)
{
  const std::size_t ram = vorn::MemoryUtilities::GetTotalSizeOfPhysicalRam();
  const std::size_t before = vorn::MemoryUtilities::GetProcessMemoryUsage();
  ASSERT_GT(ram, std::size_t(1) << 26);
  ASSERT_GT(before, 0u);
  EXPECT_LT(before, ram);

  const std::size_t bytes = std::size_t(64) << 20;
  std::unique_ptr<char[]> block(new char[bytes]);
  // Writing to the block makes its pages resident; an allocation alone need not count.
  std::memset(block.get(), 1, bytes);
  const std::size_t after = vorn::MemoryUtilities::GetProcessMemoryUsage();
  // Half of the 64 MiB is demanded, which leaves room for other memory being given back meanwhile.
  EXPECT_GE(after, before + bytes / 2);
  EXPECT_EQ(1, block[bytes - 1]);
}
