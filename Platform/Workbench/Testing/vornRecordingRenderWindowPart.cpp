/*
 * Provides four render windows whose slices can be moved, while update requests are merely
 * counted. InitializeViews needs a storage and gives the slice controllers their geometry. Moving
 * the position does not itself call the listeners; a test does that through AnnounceSliceChange.
 */
#include "vornRecordingRenderWindowPart.h"

#include "vornBaseRenderer.h"
#include "vornDisplayInteraction.h"
#include "vornPlaneGeometry.h"
#include "vornRenderingManager.h"
#include "vornSliceNavigationController.h"

#include <vector>

namespace
{
  // The order is shared with m_Windows and the constructor's planes: indices 0 to 2 are the 2-D
  // windows, 3 is the 3-D one.
  const char *const Ids[4] = {"axial", "sagittal", "coronal", "3d"};
}

vorn::RecordingRenderWindowPart::RecordingRenderWindowPart(DataStorage *storage) : m_Storage(storage)
{
  m_Position.Fill(0);
  // Its renderers' dispatchers feed the display interaction, as the host's do.
  EnsureDisplayInteraction();
  const AnatomicalPlane planes[3] = {AnatomicalPlane::Axial, AnatomicalPlane::Sagittal, AnatomicalPlane::Coronal};
  for (int i = 0; i < 4; ++i)
  {
    const std::string name = "stdmulti.widget" + std::to_string(i);
    m_Windows[i] = RenderWindow::New(nullptr, name.c_str());
    m_Windows[i]->GetRenderer()->SetDataStorage(storage);
    if (i < 3)
    {
      m_Windows[i]->GetRenderer()->SetMapperID(BaseRenderer::Standard2D);
      m_Windows[i]->GetSliceNavigationController()->SetDefaultViewDirection(planes[i]);
    }
    else
      m_Windows[i]->GetRenderer()->SetMapperID(BaseRenderer::Standard3D);
  }
}

vorn::RecordingRenderWindowPart::~RecordingRenderWindowPart() = default;

void vorn::RecordingRenderWindowPart::InitializeViews()
{
  if (m_Storage.IsNotNull())
    RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_Storage);
}

QStringList vorn::RecordingRenderWindowPart::GetRenderWindowIds() const
{
  return QStringList() << "axial" << "sagittal" << "coronal" << "3d";
}

vorn::RenderWindow *vorn::RecordingRenderWindowPart::GetRenderWindow(const QString &id) const
{
  for (int i = 0; i < 4; ++i)
    if (id == Ids[i])
      return m_Windows[i];
  return nullptr;
}

vorn::Point3D vorn::RecordingRenderWindowPart::GetSelectedPosition(const QString &) const
{
  // The id is ignored, as one crosshair serves all windows.
  return m_Position;
}

// An empty id moves all three slices and stores the crosshair. A 2-D id moves that window's slice
// only and leaves the crosshair alone; "3d" or an unknown id changes nothing.
void vorn::RecordingRenderWindowPart::SetSelectedPosition(const Point3D &position, const QString &id)
{
  for (int i = 0; i < 3; ++i)
    if (id.isEmpty() || id == Ids[i])
      m_Windows[i]->GetSliceNavigationController()->SelectSliceByPoint(position);
  if (id.isEmpty())
    m_Position = position;
}

void vorn::RecordingRenderWindowPart::RequestUpdate(unsigned int requestType)
{
  ++m_Updates[requestType];
}

unsigned long vorn::RecordingRenderWindowPart::AddSliceChangedListener(std::function<void()> listener)
{
  // Tags start at 1 and are not reused after removal, so an old tag cannot remove a newer
  // listener.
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
  // Listeners may add or remove listeners while being called, which could invalidate an iterator
  // over the map. Working on a copy means one removed during the round is still called, and one
  // added waits for the next.
  std::vector<std::function<void()>> listeners;
  for (const auto &entry : m_Listeners)
    listeners.push_back(entry.second);
  for (const auto &listener : listeners)
    listener();
}
