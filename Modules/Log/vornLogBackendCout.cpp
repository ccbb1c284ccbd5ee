#include "vornLogBackendCout.h"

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
  if (m_Full)
    FormatFull(message, 0);
  else
    FormatSmart(message, 0);
}

vorn::LogBackendBase::OutputType vorn::LogBackendCout::GetOutputType() const
{
  return Console;
}
