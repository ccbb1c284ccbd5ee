#ifndef vornPseudoLogStream_h
#define vornPseudoLogStream_h

#include "vornLogBackendBase.h"
#include "vornStreamInsert.h"

#include <iostream>
#include <locale>
#include <sstream>

namespace vorn
{
  /** Collects the text of one log statement and distributes the record when
   *  the statement ends. Numbers are always written in the classic "C" locale,
   *  whatever the process locale. Use it through the VORN_INFO ... macros. */
  class PseudoLogStream
  {
  public:
    PseudoLogStream(LogLevel level, const std::string &filePath, int lineNumber, const std::string &functionName)
      : disabled(false), msg(level, filePath, lineNumber, functionName)
    {
      ss.imbue(std::locale::classic());
    }

    /** The macros pass the module name fixed where the statement is compiled. */
    PseudoLogStream(LogLevel level,
                    const std::string &filePath,
                    int lineNumber,
                    const std::string &functionName,
                    const char *moduleName)
      : PseudoLogStream(level, filePath, lineNumber, functionName)
    {
      msg.moduleName = moduleName;
    }

    PseudoLogStream(const PseudoLogStream &) = delete;
    PseudoLogStream &operator=(const PseudoLogStream &) = delete;

    ~PseudoLogStream()
    {
      if (disabled)
        return;
      try
      {
        msg.message = ss.str();
        DistributeToBackends(msg);
      }
      catch (...)
      {
        // A destructor must not throw: a failing back-end costs this record only.
        std::cerr << "vorn log: a back-end failed; a record was dropped" << std::endl;
      }
    }

    template <typename T>
    PseudoLogStream &operator<<(const T &value)
    {
      if (!disabled)
        InsertIntoStream(ss, value);
      return *this;
    }

    PseudoLogStream &operator<<(std::ostream &(*manipulator)(std::ostream &))
    {
      if (!disabled)
        manipulator(ss);
      return *this;
    }

    bool disabled;

  private:
    LogMessage msg;
    std::ostringstream ss;
  };
} // namespace vorn

#endif
