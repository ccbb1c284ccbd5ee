#ifndef vornLogMessage_h
#define vornLogMessage_h

#include <string>

namespace vorn
{
  /** Severity of a log record. The numeric values are part of the stored and
   *  exchanged record layout; do not reorder. */
  enum LogLevel : int
  {
    Info = 0,
    Warn = 1,
    Error = 2,
    Fatal = 3,
    Debug = 4
  };

  /** One log record as it travels from a log statement to the back-ends.
   *  A plain value type: it owns its strings and has no virtual members. */
  class LogMessage
  {
  public:
    LogLevel level;
    std::string filePath;
    int lineNumber;
    std::string functionName;
    std::string moduleName;
    std::string category;
    std::string message;

    LogMessage(LogLevel level, const std::string &filePath, int lineNumber, const std::string &functionName);
  };
} // namespace vorn

#endif
