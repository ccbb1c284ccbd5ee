/*
 * Builds identifiers from a prefix, a counter shared by all generators of the process and random
 * bits; with the default prefix the first one starts with "UID_1_".
 */
#include "vornUIDGenerator.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

namespace
{
  std::atomic<unsigned long long> uidCounter{0};

  unsigned long long RandomBits()
  {
    // The random engine is not thread-safe by itself, so each draw holds this lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return generator();
  }
} // namespace

vorn::UIDGenerator::UIDGenerator(const char *prefix) : m_Prefix(prefix != nullptr ? prefix : "") {}

std::string vorn::UIDGenerator::GetUID()
{
  char text[48];
  // At most 20 digits, an underscore, 16 hexadecimal digits and the terminator: 38 of the 48
  // bytes.
  std::snprintf(text, sizeof(text), "%llu_%016llx", uidCounter.fetch_add(1) + 1, RandomBits());
  return m_Prefix + text;
}
