#ifndef vornRenderingManager_h
#define vornRenderingManager_h

#include "vornAntiAliasing.h"
#include "vornCommon.h"
#include "vornDataStorage.h"
#include "vornTimeGeometry.h"
#include "vornTimeNavigationController.h"

#include <itkObject.h>

#include <functional>
#include <map>
#include <vector>

class vtkRenderWindow;

namespace vorn
{
  class BaseRenderer;

  /** The process's one rendering manager: it knows every render window
   *  (added by vorn::RenderWindow), collects update requests and runs them,
   *  initialises the views to a world geometry and holds the time step
   *  every window shows.
   *
   *  Request types: 0 all windows, 1 the 2-D windows (mapper slot 1),
   *  2 the 3-D windows (slot 2). Requests run in ExecutePendingRequests (a
   *  host with an event loop calls it when idle) or at once with
   *  ForceImmediateUpdate(All). Not thread-safe: rendering runs in one
   *  thread. */
  class RenderingManager : public itk::Object
  {
  public:
    vornClassMacroItkParent(RenderingManager, itk::Object);

    enum RequestType
    {
      REQUEST_UPDATE_ALL = 0,
      REQUEST_UPDATE_2DWINDOWS = 1,
      REQUEST_UPDATE_3DWINDOWS = 2
    };

    static Pointer GetInstance();

    void AddRenderWindow(vtkRenderWindow *renderWindow);
    void RemoveRenderWindow(vtkRenderWindow *renderWindow);
    std::vector<vtkRenderWindow *> GetAllRegisteredRenderWindows() const;

    void RequestUpdate(vtkRenderWindow *renderWindow);
    void RequestUpdateAll(int type = REQUEST_UPDATE_ALL);
    /** How often RequestUpdateAll was called (for diagnostics and tests). */
    unsigned long GetUpdateAllRequestCount() const { return m_UpdateAllRequests; }
    bool IsUpdatePending(vtkRenderWindow *renderWindow) const;
    /** Whether an update was pending for the window; the request is taken
     *  away (for a host that renders the window itself, when it repaints). */
    bool TakePendingRequest(vtkRenderWindow *renderWindow);
    /** Called whenever a request is made, so that a host with an event loop
     *  can schedule ExecutePendingRequests instead of polling. Returns a tag
     *  for RemoveRequestListener. */
    unsigned long AddRequestListener(std::function<void()> listener);
    void RemoveRequestListener(unsigned long tag);
    /** Prepares and renders every window with a pending request. */
    void ExecutePendingRequests();
    void ForceImmediateUpdate(vtkRenderWindow *renderWindow);
    void ForceImmediateUpdateAll(int type = REQUEST_UPDATE_ALL);

    /** Gives the windows of the type the geometry to slice and show (their
     *  slice navigation controllers are updated), sets the time navigation
     *  to its time steps, resets the cameras when asked and requests an
     *  update. A null geometry changes nothing and returns false. */
    bool InitializeViews(const TimeGeometry *geometry, int type = REQUEST_UPDATE_ALL, bool resetCamera = true);
    /** InitializeViews with the bounding geometry of the storage's visible
     *  nodes (DataStorage::ComputeBoundingGeometry3D). */
    bool InitializeViewsByBoundingObjects(const DataStorage *storage);

    /** For every window of the process, present and future. */
    void SetAntiAliasing(AntiAliasing antiAliasing);
    AntiAliasing GetAntiAliasing() const { return m_AntiAliasing; }

    /** The level of detail to render next: always 0 (full detail). */
    int GetNextLOD(BaseRenderer *renderer) const;

    TimeNavigationController *GetTimeNavigationController() const { return m_TimeNavigationController; }

  protected:
    RenderingManager();
    ~RenderingManager() override;

  private:
    bool Matches(vtkRenderWindow *renderWindow, int type) const;
    void ApplyAntiAliasing(vtkRenderWindow *renderWindow) const;

    void NotifyRequest();

    std::map<vtkRenderWindow *, bool> m_RenderWindows; // window -> update pending
    std::map<unsigned long, std::function<void()>> m_RequestListeners;
    unsigned long m_NextListenerTag = 1;
    AntiAliasing m_AntiAliasing = AntiAliasing::None;
    unsigned long m_UpdateAllRequests = 0;
    TimeNavigationController::Pointer m_TimeNavigationController;
  };
} // namespace vorn

#endif
