#ifndef vornMutedStdout_h
#define vornMutedStdout_h

#include "vornQuietConsole.h"

#include <iostream>
#include <sstream>

namespace vorn
{
  /** Sends std::cout into a private buffer for its lifetime and gives the old
   *  buffer back when it ends, also when an exception ends it; meanwhile the
   *  console log back-end is quiet on this thread (QuietConsole), so warnings
   *  and errors logged inside still reach standard error. Process-wide: for
   *  running code that writes progress displays to std::cout itself, never
   *  beside other threads that write to standard output. Loading and saving
   *  quietly need only a QuietConsole. */
  class MutedStdout
  {
  public:
    MutedStdout() : m_Previous(std::cout.rdbuf(m_Swallowed.rdbuf())) {}
    ~MutedStdout() { std::cout.rdbuf(m_Previous); }
    MutedStdout(const MutedStdout &) = delete;
    MutedStdout &operator=(const MutedStdout &) = delete;

  private:
    QuietConsole m_Quiet;
    std::ostringstream m_Swallowed;
    std::streambuf *m_Previous;
  };
} // namespace vorn

#endif
