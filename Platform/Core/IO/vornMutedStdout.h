#ifndef vornMutedStdout_h
#define vornMutedStdout_h

#include "vornQuietConsole.h"

#include <iostream>
#include <sstream>

namespace vorn
{
  /** Sends a standard stream into a private buffer for its lifetime and
   *  gives the old buffer back when it ends, also when an exception ends it.
   *  Process-wide: not for use beside other threads that write to it. */
  class MutedStream
  {
  public:
    explicit MutedStream(std::ostream &stream) : m_Stream(stream), m_Previous(stream.rdbuf(m_Swallowed.rdbuf())) {}
    ~MutedStream() { m_Stream.rdbuf(m_Previous); }
    MutedStream(const MutedStream &) = delete;
    MutedStream &operator=(const MutedStream &) = delete;

  private:
    std::ostringstream m_Swallowed; // constructed before m_Previous takes its buffer
    std::ostream &m_Stream;
    std::streambuf *m_Previous;
  };

  /** std::cout muted; meanwhile the console log back-end is quiet on this
   *  thread (QuietConsole), so warnings and errors logged inside still reach
   *  standard error. For running code that writes progress displays to
   *  std::cout itself, never beside other threads that write to standard
   *  output. Loading and saving quietly need only a QuietConsole. */
  class MutedStdout : public MutedStream
  {
  public:
    MutedStdout() : MutedStream(std::cout) {}

  private:
    QuietConsole m_Quiet;
  };

  /** ITK's messages (warnings, errors, debug and generic output of its
   *  objects and IOs) dropped while the object lives, on this thread only:
   *  for a library call that warns where the caller reports what went wrong
   *  itself, in one line. They are routed through ITK's output window, which
   *  passes on what other threads say to the window that was set before. */
  class MutedStderr
  {
  public:
    MutedStderr();
    ~MutedStderr();
    MutedStderr(const MutedStderr &) = delete;
    MutedStderr &operator=(const MutedStderr &) = delete;
  };
} // namespace vorn

#endif
