#ifndef vornLogBackendText_h
#define vornLogBackendText_h

#include "vornLogBackendBase.h"

#include <ostream>

namespace vorn
{
  /** Formatting shared by back-ends that write text lines.
   *
   *  Smart format (short, the default):  <open><cpu seconds><close> [category] PREFIX: text
   *  with marks "[]" Info, "!!" Warn, "##" Error, "**" Fatal, "{}" Debug. The first smart
   *  line of the process puts the wall-clock time on a line of its own after the opening mark.
   *
   *  Full format (every field):  LEVEL|<time stamp> ||file(line)|function|thread(hex)|module|category+text
   */
  class LogBackendText : public LogBackendBase
  {
  public:
    ~LogBackendText() override;

    /** Writes the current time in ctime's 24-character layout, then a blank. */
    static void AppendTimeStamp(std::ostream &out);

    static void FormatSmart(std::ostream &out, const LogMessage &message, int threadId = 0);
    static void FormatSmart(const LogMessage &message, int threadId = 0);

    static void FormatFull(std::ostream &out, const LogMessage &message, int threadId = 0);
    static void FormatFull(const LogMessage &message, int threadId = 0);
  };
} // namespace vorn

#endif
