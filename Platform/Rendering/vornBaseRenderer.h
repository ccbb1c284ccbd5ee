#ifndef vornBaseRenderer_h
#define vornBaseRenderer_h

#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornMapper.h"
#include "vornPlaneGeometry.h"
#include "vornSliceNavigationController.h"

#include <itkObject.h>
#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

#include <set>
#include <string>
#include <vector>

class vtkProp;
class vtkRenderer;
class vtkRenderWindow;

namespace vorn
{
  class Dispatcher;
  class LocalStorageHandlerBase;

  /** Draws the nodes of a data storage into one VTK renderer, through the
   *  nodes' mappers of one slot: a 2-D renderer (slot Standard2D) shows the
   *  current world plane of its SliceNavigationController, a 3-D renderer
   *  (slot Standard3D) the whole scene.
   *
   *  2-D display frame: the viewport is a rectangle of the current plane's
   *  2-D frame (PlaneGeometry::Map), given by its origin (lower-left corner)
   *  and size in millimetres; panning moves the origin, zooming scales the
   *  size. The 3-D camera is reset to the bounds of the world geometry the
   *  views were initialised to (else of the visible props), looking along
   *  -z with y up.
   *
   *  Mapped props are added to the VTK renderer directly (so VTK's pickers
   *  see them); the mappers' VornRender... passes serve mappers that combine
   *  other mappers. Each renderer is known by its VTK window
   *  (GetInstance), registered by vorn::RenderWindow. */
  class BaseRenderer : public itk::Object
  {
  public:
    vornClassMacroItkParent(BaseRenderer, itk::Object);

    /** The mapper slots of the standard views: 1 the 2-D, 2 the 3-D mappers. */
    using StandardMapperSlot = Mapper::StandardMapperSlot;
    static constexpr StandardMapperSlot Standard2D = Mapper::Standard2D;
    static constexpr StandardMapperSlot Standard3D = Mapper::Standard3D;

    static Pointer New(const char *name = "unnamed renderer", vtkRenderWindow *renderWindow = nullptr);

    /** The renderer of a VTK window, or null. */
    static BaseRenderer *GetInstance(vtkRenderWindow *renderWindow);
    static void AddInstance(vtkRenderWindow *renderWindow, BaseRenderer *renderer);
    /** Removes the entry of the window; an unknown window is ignored. */
    static void RemoveInstance(vtkRenderWindow *renderWindow);
    /** The first registered renderer of that name, or null. */
    static BaseRenderer *GetByName(const std::string &name);

    const std::string &GetName() const { return m_Name; }
    vtkRenderWindow *GetRenderWindow() const { return m_RenderWindow; }
    vtkRenderer *GetVtkRenderer() const { return m_VtkRenderer; }

    void SetDataStorage(DataStorage *storage);
    DataStorage *GetDataStorage() const { return m_DataStorage; }

    /** The slot of the mappers that draw the nodes; a change re-initialises the camera. */
    void SetMapperID(MapperSlotId id);
    MapperSlotId GetMapperID() const { return m_MapperID; }

    SliceNavigationController *GetSliceNavigationController() const { return m_SliceNavigationController; }

    /** Brings the VTK renderer up to date: the visible nodes in "layer"
     *  order (lowest first) are updated through their mapper of the slot
     *  and their props put into the VTK renderer; props of nodes no longer
     *  shown are taken out; the camera follows the world plane (2-D) or a
     *  pending reset (3-D). Runs by itself whenever the VTK window starts
     *  to render. */
    virtual void PrepareRender();

    /** Display size in (device) pixels; the 2-D viewport keeps its scale
     *  and its centre, unless it shows the plane as ResetCamera fitted it
     *  (not panned or zoomed since): then it is fitted to the new size, so
     *  that a window made narrower by a dock still shows the whole plane.
     *  The size also follows the VTK window's own size
     *  whenever the renderer prepares a render or maps a point. */
    virtual void Resize(int width, int height);
    const int *GetSize() const { return m_Size; }
    int GetSizeX() const { return m_Size[0]; }
    int GetSizeY() const { return m_Size[1]; }

    /** The time step the renderer shows (the rendering manager's time navigation). */
    unsigned int GetTimeStep() const;
    /** The time step clamped to the data's time steps (the last one beyond). */
    unsigned int GetTimeStep(const BaseData *data) const;

    /** The plane shown (a copy of the slice navigation controller's current
     *  plane; the same object for the renderer's lifetime), or null before
     *  the views were initialised. */
    const PlaneGeometry *GetCurrentWorldPlaneGeometry();
    /** Modified whenever the current world plane changed. */
    const itk::TimeStamp &GetCurrentWorldPlaneGeometryUpdateTime();
    /** A node whose data (PlaneGeometryData) is the current world plane. */
    DataNode *GetCurrentWorldPlaneGeometryNode();

    /** The viewport in the plane's 2-D frame, in millimetres. */
    Point2D GetOriginInMM() const { return m_OriginInMM; }
    void SetOriginInMM(const Point2D &origin);
    Vector2D GetViewportSizeInMM() const;
    /** Millimetres per display pixel. */
    double GetScaleFactorMMPerDisplayUnit() const { return m_ScaleFactorMMPerDisplayUnit; }
    void SetScaleFactorMMPerDisplayUnit(double scale);
    /** Moves the viewport by the vector (in mm). */
    void MoveViewportMM(const Vector2D &vector);
    /** Zooms by the factor (> 1 zooms in) about a point of the 2-D frame. */
    void Zoom(double factor, const Point2D &center);
    /** The one mapping between display points and the world, used by the
     *  crosshair, picking and every interactor. Display points are in
     *  device pixels from the lower-left corner of the window (continuous:
     *  the centre of the lower-left pixel is (0.5, 0.5)); the 2-D frame is
     *  the current plane's (PlaneGeometry::Map) and the camera shows the
     *  viewport given by GetOriginInMM and the scale. 2-D renderers only:
     *  the world point is the display point on the current plane; false
     *  without a plane (or in a 3-D renderer). */
    void DisplayToPlane(const Point2D &display, Point2D &planeMM);
    void PlaneToDisplay(const Point2D &planeMM, Point2D &display);
    bool DisplayToWorld(const Point2D &display, Point3D &world);
    /** The display point of the world point's projection onto the plane. */
    bool WorldToDisplay(const Point3D &world, Point2D &display);

    /** Fits the plane's extent, width and height, into the viewport (2-D);
     *  resets the camera to the world bounds (3-D), looking in the 3-D view
     *  direction. */
    void ResetCamera();
    /** The direction a 3-D camera looks in after a reset and the world
     *  direction shown up; by default along -z (from superior), +y up. */
    void Set3DViewDirection(const Vector3D &towards, const Vector3D &up);
    /** The bounds the 3-D camera is reset to; null geometry: the props' bounds. */
    void SetWorldTimeGeometry(const TimeGeometry *geometry);

    void RegisterLocalStorageHandler(LocalStorageHandlerBase *handler);
    void UnregisterLocalStorageHandler(LocalStorageHandlerBase *handler);
    /** Every registered handler drops its storage for this renderer. */
    void RemoveAllLocalStorages();
    std::size_t GetNumberOfLocalStorageHandlers() const { return m_LocalStorageHandlers.size(); }

    /** Called by vorn::RenderWindow as it goes: the renderer leaves the VTK
     *  window and forgets it (a renderer kept alive elsewhere draws no more). */
    void ReleaseRenderWindow();

    /** Asks the rendering manager to render this renderer's window. */
    void RequestUpdate();

    /** The dispatcher of interaction events, set by the interaction library
     *  (null until then). The renderer holds a reference on it. */
    Dispatcher *GetDispatcher() const { return m_Dispatcher; }
    template <class TDispatcher>
    void SetDispatcher(TDispatcher *dispatcher)
    {
      m_Dispatcher = dispatcher;
      m_DispatcherHolder = dispatcher;
    }
    /** Called with every renderer as it is created (and with those already
     *  registered when set), so that a library loaded later can give
     *  renderers their dispatcher. Null removes it. */
    using RendererCreatedHook = void (*)(BaseRenderer *);
    static void SetRendererCreatedHook(RendererCreatedHook hook);

  protected:
    BaseRenderer(const char *name, vtkRenderWindow *renderWindow);
    ~BaseRenderer() override;

  private:
    void ObserveRenderWindow();
    void PrepareRenderNow();
    void SyncWorldPlane();
    void Update2DCamera();
    void Reset3DCamera();
    void FitViewportToPlane();
    void SyncSize();

    std::string m_Name;
    vtkRenderWindow *m_RenderWindow;
    vtkRenderer *m_VtkRenderer;
    DataStorage::Pointer m_DataStorage;
    MapperSlotId m_MapperID = Standard2D;
    SliceNavigationController::Pointer m_SliceNavigationController;
    TimeGeometry::ConstPointer m_WorldTimeGeometry;
    int m_Size[2] = {300, 300};

    PlaneGeometry::Pointer m_CurrentWorldPlaneGeometry;
    bool m_HasWorldPlane = false;
    itk::ModifiedTimeType m_SeenPlaneTime = 0;
    const PlaneGeometry *m_SeenPlane = nullptr;
    itk::TimeStamp m_CurrentWorldPlaneGeometryUpdateTime;
    DataNode::Pointer m_CurrentWorldPlaneGeometryNode;

    Point2D m_OriginInMM;
    double m_ScaleFactorMMPerDisplayUnit = 1.0;
    bool m_CameraResetPending = true;
    bool m_ViewportFitted = false; // as ResetCamera left it: follows the size
    Vector3D m_3DTowards;
    Vector3D m_3DUp;

    std::vector<vtkSmartPointer<vtkProp>> m_Props; // the props this renderer put into the VTK renderer
    std::set<LocalStorageHandlerBase *> m_LocalStorageHandlers;

    unsigned long m_StartObserver = 0;
    bool m_Preparing = false;

    Dispatcher *m_Dispatcher = nullptr;
    itk::Object::Pointer m_DispatcherHolder;
  };
} // namespace vorn

#endif
