/*
 * Chooses a stream and a format for each record and leaves the writing to the base class. The
 * quiet state is asked for per record, on the thread that distributes it, so one object can serve
 * quiet and loud threads.
 */
#include "vornLogBackendCout.h"

#include "vornQuietConsole.h"

#include <iostream>

vorn::LogBackendCout::LogBackendCout() : m_Full(false)
{
}

vorn::LogBackendCout::~LogBackendCout() = default;

void vorn::LogBackendCout::SetFull(bool full)
{
  m_Full = full;
}

void vorn::LogBackendCout::ProcessMessage(const LogMessage &message)
{
  std::ostream *out = &std::cout;
  if (QuietConsole::IsActive())
  {
    // Only what the user must see, apart from the program's own output.
    if (message.level != Warn && message.level != Error && message.level != Fatal)
      return;
    out = &std::cerr;
  }
  if (m_Full)
    FormatFull(*out, message, 0);
  else
    FormatSmart(*out, message, 0);
}

vorn::LogBackendBase::OutputType vorn::LogBackendCout::GetOutputType() const
{
  return Console;
}
