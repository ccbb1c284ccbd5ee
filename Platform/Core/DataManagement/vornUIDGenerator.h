#ifndef vornUIDGenerator_h
#define vornUIDGenerator_h

#include <string>

namespace vorn
{
  /** Makes identifiers unique within the process and, with high
   *  probability, across processes: the prefix, then a process-wide
   *  counter and 64 random bits in hexadecimal. Thread-safe. */
  class UIDGenerator
  {
  public:
    explicit UIDGenerator(const char *prefix = "UID_");

    std::string GetUID();

  private:
    std::string m_Prefix;
  };
} // namespace vorn

#endif
