#include "vornVtkErrorObserver.h"

void vorn::VtkErrorObserver::Execute(vtkObject *, unsigned long eventId, void *callData)
{
  if (eventId != vtkCommand::ErrorEvent || !m_Message.empty())
    return;
  const char *text = static_cast<const char *>(callData);
  m_Message = text && *text ? text : "unknown VTK error";
  // VTK's message ends in blank lines.
  while (!m_Message.empty() && (m_Message.back() == '\n' || m_Message.back() == ' '))
    m_Message.pop_back();
}
