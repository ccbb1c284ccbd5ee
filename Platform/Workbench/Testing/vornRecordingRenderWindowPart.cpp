#include "vornRecordingRenderWindowPart.h"

#include <vector>

QStringList vorn::RecordingRenderWindowPart::GetRenderWindowIds() const
{
  return QStringList() << "axial" << "sagittal" << "coronal" << "3d";
}

vorn::RenderWindow *vorn::RecordingRenderWindowPart::GetRenderWindow(const QString &) const
{
  return nullptr;
}

vorn::Point3D vorn::RecordingRenderWindowPart::GetSelectedPosition(const QString &) const
{
  return m_Position;
}

void vorn::RecordingRenderWindowPart::SetSelectedPosition(const Point3D &position, const QString &)
{
  m_Position = position;
}

void vorn::RecordingRenderWindowPart::RequestUpdate(unsigned int requestType)
{
  ++m_Updates[requestType];
}

unsigned long vorn::RecordingRenderWindowPart::AddSliceChangedListener(std::function<void()> listener)
{
  const unsigned long tag = m_NextTag++;
  m_Listeners[tag] = std::move(listener);
  return tag;
}

void vorn::RecordingRenderWindowPart::RemoveSliceChangedListener(unsigned long tag)
{
  m_Listeners.erase(tag);
}

void vorn::RecordingRenderWindowPart::AnnounceSliceChange()
{
  std::vector<std::function<void()>> listeners;
  for (const auto &entry : m_Listeners)
    listeners.push_back(entry.second);
  for (const auto &listener : listeners)
    listener();
}
