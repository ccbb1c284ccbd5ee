#ifndef vornTestCaptureStdout_h
#define vornTestCaptureStdout_h

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "vornTestTemporaryDirectory.h"

namespace vorn
{
  namespace testing
  {
    /** Redirects the process's standard output (file descriptor 1, so both
     *  std::cout and printf) into a file until Stop() or destruction. */
    class CaptureStdout
    {
    public:
      CaptureStdout() : m_File(m_Folder.File("stdout.txt"))
      {
        std::cout.flush();
        std::fflush(stdout);
        m_Saved = dup(STDOUT_FILENO);
        if (m_Saved < 0 || std::freopen(m_File.c_str(), "w", stdout) == nullptr)
          throw std::runtime_error("cannot capture standard output");
      }

      ~CaptureStdout() { Stop(); }

      /** Ends the capture and returns everything written meanwhile. */
      std::string Stop()
      {
        if (m_Saved >= 0)
        {
          std::cout.flush();
          std::fflush(stdout);
          dup2(m_Saved, STDOUT_FILENO);
          close(m_Saved);
          m_Saved = -1;
          std::ifstream in(m_File);
          std::ostringstream text;
          text << in.rdbuf();
          m_Text = text.str();
        }
        return m_Text;
      }

    private:
      TemporaryDirectory m_Folder;
      std::string m_File;
      std::string m_Text;
      int m_Saved = -1;
    };
  } // namespace testing
} // namespace vorn

#endif
