#include "vornVtkErrorObserver.h"

#include "vornLog.h"
#include "vornPrintableText.h"

#include <regex>
#include <sstream>

void vorn::VtkErrorObserver::Execute(vtkObject *, unsigned long eventId, void *callData)
{
  if (eventId == vtkCommand::WarningEvent)
  {
    // A reader's warning, where it is observed, goes to the log in the
    // toolkit's words rather than to the terminal in VTK's.
    const char *text = static_cast<const char *>(callData);
    VORN_WARN << OneLine(text ? text : "");
    return;
  }
  if (eventId != vtkCommand::ErrorEvent || !m_Message.empty())
    return;
  const char *text = static_cast<const char *>(callData);
  m_Message = text && *text ? text : "unknown VTK error";
  // VTK's message ends in blank lines.
  while (!m_Message.empty() && (m_Message.back() == '\n' || m_Message.back() == ' '))
    m_Message.pop_back();
}

std::string vorn::VtkErrorObserver::GetReason() const
{
  return OneLine(m_Message);
}

std::string vorn::VtkErrorObserver::OneLine(const std::string &message)
{
  // VTK's text: "ERROR: In <source>, line <n>\n<class> (<address>): <reason>".
  static const std::regex location(R"(^\s*(ERROR:\s*)?In [^\n]*, line [0-9]+\s*)");
  static const std::regex object(R"(^[A-Za-z_][A-Za-z0-9_]* \(0x[0-9a-fA-F]+\): )");
  std::string reason = std::regex_replace(message, location, "", std::regex_constants::format_first_only);
  reason = std::regex_replace(reason, object, "", std::regex_constants::format_first_only);
  // The pipeline's report of a step that failed prints the request object
  // whole (its debug flag, times, reference count ...): of that, only the
  // failing algorithm and the step say anything.
  static const std::regex failedStep(
    R"(^Algorithm ([A-Za-z_][A-Za-z0-9_]*) ?\(0x[0-9a-fA-F]+\) returned failure for request:(?:[\s\S]*?\bRequest: ([A-Z_]+))?)");
  std::smatch step;
  if (std::regex_search(reason, step, failedStep))
    return step[1].str() + " failed" + (step[2].matched ? " in its " + step[2].str() + " step" : std::string()) +
           " without giving a reason";
  std::string joined;
  std::istringstream lines(reason);
  for (std::string line; std::getline(lines, line);)
  {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
      line.pop_back();
    if (line.empty())
      continue;
    joined += (joined.empty() ? "" : "; ") + line;
  }
  return joined.empty() ? std::string("unknown VTK error") : PrintableText(joined);
}
