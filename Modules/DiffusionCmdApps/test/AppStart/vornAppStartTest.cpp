// The start-up code every app is built with (its OpenMP default and its
// allocation functions), compiled here into a test program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <string>

namespace
{
  /** The VmFlags of the mapping that holds `address` (empty when none does). */
  std::string MappingFlags(const void *address)
  {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line))
    {
      std::uintptr_t begin = 0;
      std::uintptr_t end = 0;
      char dash = 0;
      std::istringstream range(line);
      if (range >> std::hex >> begin >> dash >> end && dash == '-')
        inside = begin <= at && at < end;
      else if (inside && line.compare(0, 8, "VmFlags:") == 0)
        return line.substr(8) + " ";
    }
    return std::string();
  }

  // Sanitizer builds keep the sanitizer's allocation functions.
  constexpr bool OwnAllocationFunctions =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

  int handlerCalls = 0;
  void CountingHandler()
  {
    ++handlerCalls;
    std::set_new_handler(nullptr);
  }
} // namespace

// Blocks of 32 MiB and more are mapped in huge pages where the system offers
// them ("hg": advised); smaller blocks are left as the allocator gives them.
TEST(AppStart, LargeBlocksAreAdvisedForHugePages)
{
  if (!OwnAllocationFunctions)
    GTEST_SKIP() << "a sanitizer's allocation functions";
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  if (!mode)
    GTEST_SKIP() << "this system has no transparent huge pages";
  constexpr std::size_t large = std::size_t(64) << 20;
  char *block = new char[large];
  block[0] = 1;
  EXPECT_NE(MappingFlags(block + large / 2).find(" hg "), std::string::npos) << MappingFlags(block + large / 2);
  delete[] block;
  auto *number = new double(1.0);
  EXPECT_EQ(MappingFlags(number).find(" hg "), std::string::npos);
  delete number;
}

// As the standard library's: the new-handler is called until it is removed,
// then the plain forms throw std::bad_alloc and the no-throw forms give null.
TEST(AppStart, AllocationFailureFollowsTheStandardRules)
{
  if (!OwnAllocationFunctions)
    GTEST_SKIP() << "a sanitizer's allocation functions";
  volatile std::size_t impossible = ~std::size_t(0) >> 2;
  handlerCalls = 0;
  std::set_new_handler(CountingHandler);
  // Kept in a volatile, so that no optimiser drops the call as unused.
  void *volatile kept = nullptr;
  EXPECT_THROW(kept = ::operator new(impossible), std::bad_alloc);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(::operator new[](impossible, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
  void *empty = ::operator new(0);
  EXPECT_NE(empty, nullptr);
  ::operator delete(empty);
}

// The OpenMP default is in the environment and every entry the program was
// started with is back as it was (the kernel keeps the start-up environment
// as it was given; one entry's slot carried the default until every library
// had started).
TEST(AppStart, OpenMpDefaultJoinsTheStartEnvironment)
{
  std::ifstream file("/proc/self/environ", std::ios::binary);
  const std::string block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> started;
  for (std::size_t at = 0; at < block.size();)
  {
    const std::size_t end = std::min(block.find('\0', at), block.size());
    const std::string entry = block.substr(at, end - at);
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos)
      started.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    at = end + 1;
  }
  ASSERT_FALSE(started.empty());
  for (const auto &[name, value] : started)
  {
    const char *now = std::getenv(name.c_str());
    ASSERT_NE(now, nullptr) << name;
    EXPECT_EQ(value, now) << name;
  }
  if (!started.count("OMP_WAIT_POLICY") && !started.count("GOMP_SPINCOUNT"))
  {
    const char *policy = std::getenv("OMP_WAIT_POLICY");
    ASSERT_NE(policy, nullptr);
    EXPECT_STREQ(policy, "PASSIVE");
  }
}
