#include "vornLogBackendText.h"

#include <atomic>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

namespace
{
  // Set by the first smart line of the process, whichever back-end writes it.
  std::atomic<bool> g_init{false};

  struct Marks
  {
    const char *open;
    const char *close;
    const char *prefix;
  };

  Marks MarksOf(vorn::LogLevel level)
  {
    switch (level)
    {
      case vorn::Info:
        return {"[", "]", ""};
      case vorn::Warn:
        return {"!", "!", "WARNING: "};
      case vorn::Error:
        return {"#", "#", "ERROR: "};
      case vorn::Fatal:
        return {"*", "*", "FATAL: "};
      case vorn::Debug:
        return {"{", "}", "DEBUG: "};
    }
    return {"[", "]", ""};
  }

  const char *LevelWord(vorn::LogLevel level)
  {
    switch (level)
    {
      case vorn::Info:
        return "INFO";
      case vorn::Warn:
        return "WARN";
      case vorn::Error:
        return "ERROR";
      case vorn::Fatal:
        return "FATAL";
      case vorn::Debug:
        return "DEBUG";
    }
    return "";
  }

  std::string ToHex(unsigned int value)
  {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do
    {
      text.insert(text.begin(), digits[value % 16]);
      value /= 16;
    } while (value != 0);
    return text;
  }
} // namespace

vorn::LogBackendText::~LogBackendText() = default;

void vorn::LogBackendText::AppendTimeStamp(std::ostream &out)
{
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char buffer[64] = {};
  // asctime_r writes the 24 characters of ctime's layout and a line feed.
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, buffer) == nullptr)
    return;
  out.write(buffer, 24);
  out << ' ';
}

void vorn::LogBackendText::FormatSmart(std::ostream &out, const LogMessage &message, int /*threadId*/)
{
  const Marks marks = MarksOf(message.level);

  // The first line of the process carries the wall-clock time, on a line of
  // its own in the record's marks, so that every record line stays whole:
  // "[Mon Dec 28 20:18:56 2026]" then "[0.173] ...".
  if (!g_init.exchange(true))
  {
    std::ostringstream stamp;
    AppendTimeStamp(stamp);
    std::string text = stamp.str();
    if (!text.empty() && text.back() == ' ')
      text.pop_back();
    out << marks.open << text << marks.close << '\n' << std::flush;
  }
  out << marks.open;

  const std::locale previousLocale = out.imbue(std::locale::classic());
  const std::ios_base::fmtflags previousFlags = out.flags();
  const std::streamsize previousPrecision = out.precision();
  out << std::fixed << std::setprecision(3) << static_cast<double>(std::clock()) / 1000000.0;
  out.precision(previousPrecision);
  out.flags(previousFlags);
  out.imbue(previousLocale);

  out << marks.close << ' ';
  if (!message.category.empty())
    out << '[' << message.category << "] ";
  out << marks.prefix << message.message << out.widen('\n') << std::flush;
}

void vorn::LogBackendText::FormatSmart(const LogMessage &message, int threadId)
{
  FormatSmart(std::cout, message, threadId);
}

void vorn::LogBackendText::FormatFull(std::ostream &out, const LogMessage &message, int threadId)
{
  out << LevelWord(message.level) << '|';
  AppendTimeStamp(out);
  // Numbers go through to_string/ToHex so neither the stream's base nor its
  // locale's digit grouping can change them.
  out << "||" << message.filePath << '(' << std::to_string(message.lineNumber) << ')';
  out << '|' << message.functionName;
  out << '|' << ToHex(static_cast<unsigned int>(threadId));
  out << '|' << message.moduleName;
  out << '|' << message.category << message.message << '\n' << std::flush;
}

void vorn::LogBackendText::FormatFull(const LogMessage &message, int threadId)
{
  FormatFull(std::cout, message, threadId);
}
