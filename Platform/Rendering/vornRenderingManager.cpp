/*
 * Keeps a map from each registered render window to a pending flag and turns requests into
 * renders. RequestUpdate and RequestUpdateAll set flags and call the listeners;
 * ExecutePendingRequests or TakePendingRequest clears them later, while ForceImmediateUpdate
 * renders at once. InitializeViews hands a world geometry to the time navigation and to the
 * matching windows, then finishes with an update request. The windows are held as plain pointers
 * without ownership, so each has to be removed before it is destroyed.
 */
#include "vornRenderingManager.h"

#include "vornBaseRenderer.h"

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

vorn::RenderingManager::RenderingManager() : m_TimeNavigationController(TimeNavigationController::New()) {}

vorn::RenderingManager::~RenderingManager() = default;

vorn::RenderingManager::Pointer vorn::RenderingManager::GetInstance()
{
  // Never destroyed: windows may unregister from static destructors at exit.
  static RenderingManager *instance = new RenderingManager;
  return instance;
}

void vorn::RenderingManager::AddRenderWindow(vtkRenderWindow *renderWindow)
{
  // A second registration is ignored, so a pending flag that is already set survives it.
  if (renderWindow == nullptr || m_RenderWindows.count(renderWindow) != 0)
    return;
  m_RenderWindows[renderWindow] = false;
  // Brings a late window to the current mode; only the renderers it already holds are reached.
  this->ApplyAntiAliasing(renderWindow);
}

void vorn::RenderingManager::RemoveRenderWindow(vtkRenderWindow *renderWindow)
{
  m_RenderWindows.erase(renderWindow);
}

std::vector<vtkRenderWindow *> vorn::RenderingManager::GetAllRegisteredRenderWindows() const
{
  std::vector<vtkRenderWindow *> windows;
  for (const auto &entry : m_RenderWindows)
    windows.push_back(entry.first);
  return windows;
}

bool vorn::RenderingManager::Matches(vtkRenderWindow *renderWindow, int type) const
{
  // Answered before the lookup, so a window without a BaseRenderer matches this type but neither
  // of the other two.
  if (type == REQUEST_UPDATE_ALL)
    return true;
  BaseRenderer *renderer = BaseRenderer::GetInstance(renderWindow);
  if (renderer == nullptr)
    return false;
  const bool is3D = renderer->GetMapperID() == BaseRenderer::Standard3D;
  // Every type other than 0 and 2 selects the 2-D windows.
  return type == REQUEST_UPDATE_3DWINDOWS ? is3D : !is3D;
}

void vorn::RenderingManager::RequestUpdate(vtkRenderWindow *renderWindow)
{
  const auto it = m_RenderWindows.find(renderWindow);
  if (it == m_RenderWindows.end())
    return;
  it->second = true;
  this->NotifyRequest();
}

void vorn::RenderingManager::RequestUpdateAll(int type)
{
  // Counted, and the listeners called, even when no window matches; RequestUpdate for an unknown
  // window returns without calling them.
  ++m_UpdateAllRequests;
  for (auto &entry : m_RenderWindows)
    if (this->Matches(entry.first, type))
      entry.second = true;
  this->NotifyRequest();
}

bool vorn::RenderingManager::TakePendingRequest(vtkRenderWindow *renderWindow)
{
  const auto it = m_RenderWindows.find(renderWindow);
  if (it == m_RenderWindows.end() || !it->second)
    return false;
  it->second = false;
  return true;
}

unsigned long vorn::RenderingManager::AddRequestListener(std::function<void()> listener)
{
  // Tags count up and are not handed out again after a removal, so removing an old tag twice
  // cannot hit a newer listener.
  const unsigned long tag = m_NextListenerTag++;
  m_RequestListeners[tag] = std::move(listener);
  return tag;
}

void vorn::RenderingManager::RemoveRequestListener(unsigned long tag)
{
  m_RequestListeners.erase(tag);
}

void vorn::RenderingManager::NotifyRequest()
{
  // A listener may remove itself or others: call a copy.
  std::vector<std::function<void()>> listeners;
  // A listener removed by an earlier one in this round is still called once more from the copy.
  for (const auto &entry : m_RequestListeners)
    listeners.push_back(entry.second);
  for (const auto &listener : listeners)
    listener();
}

bool vorn::RenderingManager::IsUpdatePending(vtkRenderWindow *renderWindow) const
{
  const auto it = m_RenderWindows.find(renderWindow);
  return it != m_RenderWindows.end() && it->second;
}

void vorn::RenderingManager::ExecutePendingRequests()
{
  // Rendering may add or remove windows: work on a list taken first.
  std::vector<vtkRenderWindow *> pending;
  for (auto &entry : m_RenderWindows)
    if (entry.second)
    {
      pending.push_back(entry.first);
      // Cleared before any rendering starts, so a request that a window makes for itself while it
      // renders stays pending for the next run.
      entry.second = false;
    }
  // An earlier render may have removed a later window, so each pointer is looked up again before
  // it is used.
  for (vtkRenderWindow *window : pending)
    if (m_RenderWindows.count(window) != 0)
      this->ForceImmediateUpdate(window);
}

void vorn::RenderingManager::ForceImmediateUpdate(vtkRenderWindow *renderWindow)
{
  const auto it = m_RenderWindows.find(renderWindow);
  if (it == m_RenderWindows.end())
    return;
  // Must come before Render: clearing it afterwards would drop a request made during rendering.
  it->second = false;
  renderWindow->Render(); // the window's BaseRenderer prepares itself as rendering starts
}

void vorn::RenderingManager::ForceImmediateUpdateAll(int type)
{
  for (vtkRenderWindow *window : this->GetAllRegisteredRenderWindows())
    if (this->Matches(window, type))
      this->ForceImmediateUpdate(window);
}

bool vorn::RenderingManager::InitializeViews(const TimeGeometry *geometry, int type, bool resetCamera)
{
  // Rejected before anything is changed, so the earlier geometry stays in use everywhere.
  if (geometry == nullptr || geometry->CountTimeSteps() == 0)
    return false;
  // Set whatever the type is, even when only some of the windows take the geometry.
  m_TimeNavigationController->SetInputWorldTimeGeometry(geometry);
  for (vtkRenderWindow *window : this->GetAllRegisteredRenderWindows())
  {
    if (!this->Matches(window, type))
      continue;
    BaseRenderer *renderer = BaseRenderer::GetInstance(window);
    if (renderer == nullptr)
      continue;
    renderer->GetSliceNavigationController()->SetInputWorldTimeGeometry(geometry);
    // The setter above only stores the geometry; Update builds the slices and puts the stepper in
    // the middle, for example at position 10 of 20 slices.
    renderer->GetSliceNavigationController()->Update();
    renderer->SetWorldTimeGeometry(geometry);
    if (resetCamera)
      renderer->ResetCamera();
  }
  this->RequestUpdateAll(type);
  return true;
}

bool vorn::RenderingManager::InitializeViewsByBoundingObjects(const DataStorage *storage)
{
  if (storage == nullptr)
    return false;
  // The smart pointer keeps the bounds alive during the call; a null result makes InitializeViews
  // return false.
  const TimeGeometry::Pointer bounds = storage->ComputeBoundingGeometry3D(nullptr, "visible");
  return this->InitializeViews(bounds, REQUEST_UPDATE_ALL, true);
}

void vorn::RenderingManager::SetAntiAliasing(AntiAliasing antiAliasing)
{
  if (m_AntiAliasing == antiAliasing)
    return;
  m_AntiAliasing = antiAliasing;
  for (const auto &entry : m_RenderWindows)
    this->ApplyAntiAliasing(entry.first);
  this->Modified();
}

void vorn::RenderingManager::ApplyAntiAliasing(vtkRenderWindow *renderWindow) const
{
  vtkRendererCollection *renderers = renderWindow->GetRenderers();
  // The collection keeps its own cursor, so GetNextItem would otherwise go on from where an
  // earlier traversal stopped.
  renderers->InitTraversal();
  while (vtkRenderer *renderer = renderers->GetNextItem())
    renderer->SetUseFXAA(m_AntiAliasing == AntiAliasing::FastApproximate);
}

int vorn::RenderingManager::GetNextLOD(BaseRenderer *) const
{
  return 0;
}
