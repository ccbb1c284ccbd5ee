#ifndef vornTestCaptureStreams_h
#define vornTestCaptureStreams_h

#include <iostream>
#include <sstream>
#include <string>

namespace vorn
{
  namespace testing
  {
    /** Holds what goes to std::cout and std::cerr (the stream objects, not
     *  the file descriptors) while it lives. */
    class CaptureStreams
    {
    public:
      CaptureStreams() : m_Out(std::cout.rdbuf(m_OutText.rdbuf())), m_Err(std::cerr.rdbuf(m_ErrText.rdbuf())) {}
      ~CaptureStreams()
      {
        std::cout.rdbuf(m_Out);
        std::cerr.rdbuf(m_Err);
      }
      CaptureStreams(const CaptureStreams &) = delete;
      CaptureStreams &operator=(const CaptureStreams &) = delete;
      std::string Out() const { return m_OutText.str(); }
      std::string Err() const { return m_ErrText.str(); }

    private:
      std::ostringstream m_OutText, m_ErrText;
      std::streambuf *m_Out, *m_Err;
    };
  } // namespace testing
} // namespace vorn

#endif
