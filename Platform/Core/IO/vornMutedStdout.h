#ifndef vornMutedStdout_h
#define vornMutedStdout_h

#include <iostream>
#include <sstream>

namespace vorn
{
  /** Sends std::cout into a private buffer for its lifetime (the console log
   *  back-end's output included) and gives the old buffer back when it ends,
   *  also when an exception ends it. Process-wide: not for use beside other
   *  threads that write to standard output. */
  class MutedStdout
  {
  public:
    MutedStdout() : m_Previous(std::cout.rdbuf(m_Swallowed.rdbuf())) {}
    ~MutedStdout() { std::cout.rdbuf(m_Previous); }
    MutedStdout(const MutedStdout &) = delete;
    MutedStdout &operator=(const MutedStdout &) = delete;

  private:
    std::ostringstream m_Swallowed;
    std::streambuf *m_Previous;
  };
} // namespace vorn

#endif
