/*
 * Shows the nodes of a data storage in a VTK render window, either as a 2-D view of the current
 * slice plane or as a 3-D scene. When the window starts to draw, an observer runs PrepareRender(),
 * which takes over the window's size and the navigation controller's plane, updates the mappers,
 * exchanges the props and then places the camera. The 2-D view is described by an origin in plane
 * millimetres and a scale in millimetres per display unit, which the coordinate conversions and
 * the camera share. Most setters just record a value and call Modified(); the next preparation
 * applies it. Process-wide registries and the observer hold plain pointers to renderers, so
 * teardown has to take them out.
 */
#include "vornBaseRenderer.h"

#include "vornLocalStorageHandler.h"
#include "vornPlaneGeometryData.h"
#include "vornRenderingManager.h"
#include "vornVtkMapper.h"

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkMath.h>
#include <vtkProp.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
  // Built on first use, so renderers made during static initialization find it ready. The map owns
  // neither windows nor renderers.
  std::map<vtkRenderWindow *, vorn::BaseRenderer *> &Instances()
  {
    static std::map<vtkRenderWindow *, vorn::BaseRenderer *> instances;
    return instances;
  }

  // Holds the renderers from construction to destruction, registered for a window or not, so that
  // a hook set late can still reach them.
  std::vector<vorn::BaseRenderer *> &AllRenderers()
  {
    static std::vector<vorn::BaseRenderer *> renderers;
    return renderers;
  }

  vorn::BaseRenderer::RendererCreatedHook &CreatedHook()
  {
    static vorn::BaseRenderer::RendererCreatedHook hook = nullptr;
    return hook;
  }

  vorn::Vector3D UnitColumn(const vorn::PlaneGeometry &plane, unsigned int j)
  {
    const vorn::BaseGeometry::VnlVector c = plane.GetMatrixColumn(j);
    const double length = c.magnitude();
    vorn::Vector3D v;
    // A column of length zero gives the zero vector instead of a division by zero; (0, 0, 3) gives
    // (0, 0, 1).
    for (unsigned int i = 0; i < 3; ++i)
      v[i] = length > 0.0 ? c[i] / length : 0.0;
    return v;
  }
} // namespace

vorn::BaseRenderer::Pointer vorn::BaseRenderer::New(const char *name, vtkRenderWindow *renderWindow)
{
  // An ITK object starts with a reference count of one and the smart pointer adds another.
  // UnRegister() takes the first away, so the returned pointer is the sole owner.
  Pointer renderer = new BaseRenderer(name, renderWindow);
  renderer->UnRegister();
  // Run after construction, so the hook may hold the renderer.
  if (CreatedHook() != nullptr)
    CreatedHook()(renderer);
  return renderer;
}

// The reference that vtkRenderer::New() returns belongs to this object until the destructor calls
// Delete(). A null window is allowed: the renderer then has no observer and keeps its size until
// Resize() is called.
vorn::BaseRenderer::BaseRenderer(const char *name, vtkRenderWindow *renderWindow)
  : m_Name(name != nullptr ? name : ""),
    m_RenderWindow(renderWindow),
    m_VtkRenderer(vtkRenderer::New()),
    m_SliceNavigationController(SliceNavigationController::New()),
    m_CurrentWorldPlaneGeometry(PlaneGeometry::New()),
    m_CurrentWorldPlaneGeometryNode(DataNode::New())
{
  m_OriginInMM.Fill(0.0);
  m_3DTowards.Fill(0.0);
  // By default the 3-D view looks along -z with +y up.
  m_3DTowards[2] = -1.0;
  m_3DUp.Fill(0.0);
  m_3DUp[1] = 1.0;
  if (m_RenderWindow != nullptr)
  {
    m_RenderWindow->AddRenderer(m_VtkRenderer);
    this->ObserveRenderWindow();
  }
  auto planeData = PlaneGeometryData::New();
  planeData->SetPlaneGeometry(m_CurrentWorldPlaneGeometry);
  m_CurrentWorldPlaneGeometryNode->SetData(planeData);
  m_CurrentWorldPlaneGeometryNode->SetName(m_Name + " world plane");
  m_CurrentWorldPlaneGeometryNode->SetBoolProperty("helper object", true);
  m_CurrentWorldPlaneGeometryNode->SetBoolProperty("includeInBoundingBox", false);
  AllRenderers().push_back(this);
}

vorn::BaseRenderer::~BaseRenderer()
{
  // Comes first, while the VTK renderer and this object are still whole, because the handlers get
  // this renderer passed to find their storage.
  this->RemoveAllLocalStorages();
  auto &all = AllRenderers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // One renderer may be entered for several windows, so the whole map is searched. erase() returns
  // the next valid iterator, which keeps the loop going after a removal.
  for (auto it = Instances().begin(); it != Instances().end();)
    it = it->second == this ? Instances().erase(it) : std::next(it);
  for (const auto &prop : m_Props)
    m_VtkRenderer->RemoveViewProp(prop);
  m_Props.clear();
  if (m_RenderWindow != nullptr)
  {
    // The observer holds a plain pointer to this object, so it has to go before the object does.
    m_RenderWindow->RemoveObserver(m_StartObserver);
    m_RenderWindow->RemoveRenderer(m_VtkRenderer);
  }
  m_VtkRenderer->Delete();
}

void vorn::BaseRenderer::ObserveRenderWindow()
{
  // Whoever makes the VTK window draw (the rendering manager, VTK's picture
  // and test filters, an interactor) gets the scene brought up to date first.
  auto command = vtkSmartPointer<vtkCallbackCommand>::New();
  // Not counted as a reference; it stays valid because the destructor and ReleaseRenderWindow()
  // remove the observer.
  command->SetClientData(this);
  command->SetCallback([](vtkObject *, unsigned long, void *clientData, void *) {
    auto *renderer = static_cast<BaseRenderer *>(clientData);
    // A mapper may make the window draw while it updates. The flag keeps that draw from starting a
    // second preparation inside the first.
    if (!renderer->m_Preparing)
      renderer->PrepareRender();
  });
  m_StartObserver = m_RenderWindow->AddObserver(vtkCommand::StartEvent, command);
}

vorn::BaseRenderer *vorn::BaseRenderer::GetInstance(vtkRenderWindow *renderWindow)
{
  // Uses find() because operator[] would add a null entry for an unknown window, which GetByName()
  // would then dereference.
  const auto it = Instances().find(renderWindow);
  return it != Instances().end() ? it->second : nullptr;
}

void vorn::BaseRenderer::AddInstance(vtkRenderWindow *renderWindow, BaseRenderer *renderer)
{
  // A second renderer for the same window replaces the first. Refusing null keeps the entries
  // usable without a check.
  if (renderWindow != nullptr && renderer != nullptr)
    Instances()[renderWindow] = renderer;
}

void vorn::BaseRenderer::RemoveInstance(vtkRenderWindow *renderWindow)
{
  Instances().erase(renderWindow);
}

vorn::BaseRenderer *vorn::BaseRenderer::GetByName(const std::string &name)
{
  // The map is ordered by window address, so among equal names the one found is arbitrary; names
  // should be unique.
  for (const auto &entry : Instances())
    if (entry.second->GetName() == name)
      return entry.second;
  return nullptr;
}

void vorn::BaseRenderer::SetRendererCreatedHook(RendererCreatedHook hook)
{
  CreatedHook() = hook;
  // Renderers that exist already are passed to the new hook, so it does not matter which came
  // first. The hook must not create or destroy renderers here, as that would change the list
  // during the loop.
  if (hook != nullptr)
    for (BaseRenderer *renderer : AllRenderers())
      hook(renderer);
}

void vorn::BaseRenderer::SetDataStorage(DataStorage *storage)
{
  if (m_DataStorage == storage)
    return;
  m_DataStorage = storage;
  this->Modified();
}

void vorn::BaseRenderer::SetMapperID(MapperSlotId id)
{
  if (m_MapperID == id)
    return;
  m_MapperID = id;
  // 2-D and 3-D views place the camera in different ways, so the next preparation has to set it up
  // anew.
  m_CameraResetPending = true;
  this->Modified();
}

void vorn::BaseRenderer::PrepareRender()
{
  m_Preparing = true;
  this->PrepareRenderNow();
  m_Preparing = false;
}

void vorn::BaseRenderer::PrepareRenderNow()
{
  // Size and plane come first, since the mappers and the camera below work from them.
  this->SyncSize();
  this->SyncWorldPlane();

  std::vector<std::pair<int, DataNode *>> nodes;
  // Declared outside the block because the list above holds plain node pointers; this set keeps
  // the nodes alive until the mappers have run.
  DataStorage::SetOfObjects::ConstPointer all;
  if (m_DataStorage)
  {
    all = m_DataStorage->GetAll();
    for (const DataNode::Pointer &node : *all)
    {
      if (node.IsNull() || !node->GetVisibility(this))
        continue;
      // Stays 0 for a node without the property.
      int layer = 0;
      node->GetIntProperty("layer", layer, this);
      nodes.emplace_back(layer, node.GetPointer());
    }
  }
  // Lower layers come first, and nodes of one layer keep the storage's order. Layers 1, 0, 1
  // become 0, 1, 1 with the two ones in their old sequence.
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

  std::vector<vtkSmartPointer<vtkProp>> shown;
  for (const auto &entry : nodes)
  {
    auto *mapper = dynamic_cast<VtkMapper *>(entry.second->GetMapper(m_MapperID));
    if (mapper == nullptr)
      continue;
    mapper->Update(this);
    // A mapper may have no prop to show, and a prop returned twice is added just once.
    if (vtkProp *prop = mapper->GetVtkProp(this))
      if (std::find(shown.begin(), shown.end(), prop) == shown.end())
        shown.push_back(prop);
  }
  // Our props go back in layer order; props others put into the VTK renderer stay.
  for (const auto &prop : m_Props)
    m_VtkRenderer->RemoveViewProp(prop);
  for (const auto &prop : shown)
    m_VtkRenderer->AddViewProp(prop);
  // Remembers what was added, so the next preparation and the destructor remove exactly these. The
  // smart pointers keep the props alive until then.
  m_Props.swap(shown);

  if (m_MapperID == Standard3D)
  {
    if (m_CameraResetPending)
      this->Reset3DCamera();
  }
  else
  {
    // Without a plane there is nothing to fit, so the reset stays pending until one arrives.
    if (m_CameraResetPending && m_HasWorldPlane)
      this->ResetCamera();
    this->Update2DCamera();
  }
  // Done last, because the clipping range depends on both the props and the camera position.
  m_VtkRenderer->ResetCameraClippingRange();
}

void vorn::BaseRenderer::Resize(int width, int height)
{
  if (width <= 0 || height <= 0 || (width == m_Size[0] && height == m_Size[1]))
    return;
  // The picture stays centred where it was; a fitted one is fitted anew.
  m_OriginInMM[0] += (m_Size[0] - width) * m_ScaleFactorMMPerDisplayUnit / 2.0;
  // Shifts by half the change in size. Going from 100 to 200 pixels at 1 mm each moves the origin
  // by -50, so the centre stays at the old origin + 50. This has to happen before m_Size is
  // overwritten.
  m_OriginInMM[1] += (m_Size[1] - height) * m_ScaleFactorMMPerDisplayUnit / 2.0;
  m_Size[0] = width;
  m_Size[1] = height;
  if (m_ViewportFitted && m_MapperID != Standard3D)
    this->FitViewportToPlane();
  this->Modified();
}

void vorn::BaseRenderer::SyncSize()
{
  // The VTK window is sized by whoever shows it (a widget, in device pixels).
  if (m_RenderWindow == nullptr)
    return;
  // A window that has no size yet leaves the last known one in place.
  const int *size = m_RenderWindow->GetSize();
  if (size != nullptr && size[0] > 0 && size[1] > 0)
    this->Resize(size[0], size[1]);
}

void vorn::BaseRenderer::DisplayToPlane(const Point2D &display, Point2D &planeMM)
{
  // A resize moves the origin and may change the scale, so the size is brought up to date before
  // either is used. With origin -5 and scale 0.5, display 20 is at 5 mm.
  this->SyncSize();
  planeMM[0] = m_OriginInMM[0] + display[0] * m_ScaleFactorMMPerDisplayUnit;
  planeMM[1] = m_OriginInMM[1] + display[1] * m_ScaleFactorMMPerDisplayUnit;
}

void vorn::BaseRenderer::PlaneToDisplay(const Point2D &planeMM, Point2D &display)
{
  // The exact inverse of DisplayToPlane(); the setters keep the scale above zero, so the division
  // is defined.
  this->SyncSize();
  display[0] = (planeMM[0] - m_OriginInMM[0]) / m_ScaleFactorMMPerDisplayUnit;
  display[1] = (planeMM[1] - m_OriginInMM[1]) / m_ScaleFactorMMPerDisplayUnit;
}

bool vorn::BaseRenderer::DisplayToWorld(const Point2D &display, Point3D &world)
{
  // There is no single plane behind a 3-D view. There, and before the first plane arrives, the
  // call returns false and leaves the output untouched.
  const PlaneGeometry *plane = m_MapperID == Standard3D ? nullptr : this->GetCurrentWorldPlaneGeometry();
  if (plane == nullptr)
    return false;
  Point2D planeMM;
  this->DisplayToPlane(display, planeMM);
  plane->Map(planeMM, world);
  return true;
}

bool vorn::BaseRenderer::WorldToDisplay(const Point3D &world, Point2D &display)
{
  const PlaneGeometry *plane = m_MapperID == Standard3D ? nullptr : this->GetCurrentWorldPlaneGeometry();
  if (plane == nullptr)
    return false;
  Point2D planeMM;
  plane->Map(world, planeMM);
  this->PlaneToDisplay(planeMM, display);
  return true;
}

unsigned int vorn::BaseRenderer::GetTimeStep() const
{
  // The time position is shared by the renderers, as it comes from the one rendering manager.
  return RenderingManager::GetInstance()->GetTimeNavigationController()->GetSelectedTimeStep();
}

unsigned int vorn::BaseRenderer::GetTimeStep(const BaseData *data) const
{
  const unsigned int step = this->GetTimeStep();
  // Returning here for data without time steps also keeps the unsigned subtraction below from
  // wrapping round.
  if (data == nullptr || data->GetTimeSteps() == 0)
    return 0;
  // Data with fewer steps shows its last one: at time step 2 an image with a single step gives 0.
  return std::min(step, data->GetTimeSteps() - 1);
}

void vorn::BaseRenderer::SyncWorldPlane()
{
  const PlaneGeometry *plane = m_SliceNavigationController->GetCurrentPlaneGeometry();
  if (plane == nullptr)
    return;
  // Both pointer and modification time are compared, since the controller may hand out another
  // plane or change the same one.
  if (m_HasWorldPlane && plane == m_SeenPlane && plane->GetMTime() == m_SeenPlaneTime)
    return;
  // The plane is taken over into the renderer's own geometry object, so pointers to that object
  // remain valid when the controller changes planes.
  m_CurrentWorldPlaneGeometry->SetIndexToWorldTransform(plane->GetIndexToWorldTransform());
  m_CurrentWorldPlaneGeometry->SetBounds(plane->GetBounds());
  m_CurrentWorldPlaneGeometry->SetImageGeometry(plane->GetImageGeometry());
  // Just the first plane asks for a fit; later ones keep the user's pan and zoom. The test has to
  // come before the flag is set.
  if (!m_HasWorldPlane)
    m_CameraResetPending = true;
  m_HasWorldPlane = true;
  m_SeenPlane = plane;
  m_SeenPlaneTime = plane->GetMTime();
  // Changes just when a plane was taken over, so callers can compare it to see whether their slice
  // is out of date.
  m_CurrentWorldPlaneGeometryUpdateTime.Modified();
  if (auto *data = dynamic_cast<PlaneGeometryData *>(m_CurrentWorldPlaneGeometryNode->GetData()))
    data->SetPlaneGeometry(m_CurrentWorldPlaneGeometry);
}

const vorn::PlaneGeometry *vorn::BaseRenderer::GetCurrentWorldPlaneGeometry()
{
  this->SyncWorldPlane();
  return m_HasWorldPlane ? m_CurrentWorldPlaneGeometry.GetPointer() : nullptr;
}

const itk::TimeStamp &vorn::BaseRenderer::GetCurrentWorldPlaneGeometryUpdateTime()
{
  this->SyncWorldPlane();
  return m_CurrentWorldPlaneGeometryUpdateTime;
}

vorn::DataNode *vorn::BaseRenderer::GetCurrentWorldPlaneGeometryNode()
{
  this->SyncWorldPlane();
  return m_CurrentWorldPlaneGeometryNode;
}

void vorn::BaseRenderer::SetOriginInMM(const Point2D &origin)
{
  if (m_OriginInMM == origin)
    return;
  m_OriginInMM = origin;
  // A viewport placed by hand is no longer fitted: from now on a resize keeps its centre and
  // scale.
  m_ViewportFitted = false;
  this->Modified();
}

vorn::Vector2D vorn::BaseRenderer::GetViewportSizeInMM() const
{
  Vector2D size;
  size[0] = m_Size[0] * m_ScaleFactorMMPerDisplayUnit;
  size[1] = m_Size[1] * m_ScaleFactorMMPerDisplayUnit;
  return size;
}

void vorn::BaseRenderer::SetScaleFactorMMPerDisplayUnit(double scale)
{
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(scale > 0.0) || scale == m_ScaleFactorMMPerDisplayUnit)
    return;
  m_ScaleFactorMMPerDisplayUnit = scale;
  m_ViewportFitted = false;
  this->Modified();
}

void vorn::BaseRenderer::MoveViewportMM(const Vector2D &vector)
{
  this->SetOriginInMM(m_OriginInMM + vector);
}

void vorn::BaseRenderer::Zoom(double factor, const Point2D &center)
{
  if (!(factor > 0.0))
    return;
  // The point under `center` stays where it is on the display.
  const double scale = m_ScaleFactorMMPerDisplayUnit / factor;
  // The center is given in plane millimetres, not in pixels. With center 10, origin 0, scale 1 and
  // factor 2, the new origin is 10 - 10 / 2 = 5 and the scale 0.5; the point is at display (10 -
  // 5) / 0.5 = 10, as before.
  Point2D origin;
  for (unsigned int i = 0; i < 2; ++i)
    origin[i] = center[i] - (center[i] - m_OriginInMM[i]) / factor;
  m_ScaleFactorMMPerDisplayUnit = scale;
  m_OriginInMM = origin;
  m_ViewportFitted = false;
  this->Modified();
}

void vorn::BaseRenderer::Set3DViewDirection(const Vector3D &towards, const Vector3D &up)
{
  if (!(towards.GetNorm() > 0.0) || !(itk::CrossProduct(towards, up).GetNorm() > 0.0))
    return; // no direction, or up along it
  // Stored for the next reset of the 3-D camera; the present camera is not moved.
  m_3DTowards = towards;
  m_3DUp = up;
  m_3DTowards.Normalize();
  m_3DUp.Normalize();
}

void vorn::BaseRenderer::SetWorldTimeGeometry(const TimeGeometry *geometry)
{
  m_WorldTimeGeometry = geometry;
  this->Modified();
}

void vorn::BaseRenderer::ResetCamera()
{
  // Set even if the fit below follows at once, because the fit returns early while there is no
  // plane and the request must then survive.
  m_CameraResetPending = true;
  if (m_MapperID == Standard3D)
    return; // done with the props in place, at PrepareRender
  this->SyncSize();
  this->FitViewportToPlane();
}

void vorn::BaseRenderer::FitViewportToPlane()
{
  const PlaneGeometry *plane = this->GetCurrentWorldPlaneGeometry();
  if (plane == nullptr)
    return;
  const BaseGeometry::BoundsArrayType &bounds = plane->GetBounds();
  const Vector3D spacing = plane->GetSpacing();
  // In an image geometry whole indices are pixel centres, so the first pixel starts at -0.5.
  // Bounds 0 to 10 at spacing 2 then begin at -1 mm and extend over 20 mm.
  const double shift = plane->GetImageGeometry() ? 0.5 : 0.0;
  const double low[2] = {(bounds[0] - shift) * spacing[0], (bounds[2] - shift) * spacing[1]};
  const double extent[2] = {(bounds[1] - bounds[0]) * spacing[0], (bounds[3] - bounds[2]) * spacing[1]};
  // The larger ratio makes the whole plane visible, with a margin on the other axis. 20 x 10 mm in
  // 100 x 100 pixels gives 0.2 mm per pixel, so the 10 mm side fills 50 pixels, centred.
  double scale = std::max(extent[0] / m_Size[0], extent[1] / m_Size[1]);
  // A plane without extent would give scale 0, by which PlaneToDisplay() divides.
  if (!(scale > 0.0))
    scale = 1.0;
  m_ScaleFactorMMPerDisplayUnit = scale;
  for (unsigned int i = 0; i < 2; ++i)
    m_OriginInMM[i] = low[i] + extent[i] / 2.0 - m_Size[i] * scale / 2.0;
  m_CameraResetPending = false;
  m_ViewportFitted = true;
  this->Modified();
}

void vorn::BaseRenderer::Update2DCamera()
{
  const PlaneGeometry *plane = m_HasWorldPlane ? m_CurrentWorldPlaneGeometry.GetPointer() : nullptr;
  if (plane == nullptr)
    return;
  const Vector2D size = this->GetViewportSizeInMM();
  Point2D center2D;
  center2D[0] = m_OriginInMM[0] + size[0] / 2.0;
  center2D[1] = m_OriginInMM[1] + size[1] / 2.0;
  Point3D center;
  plane->Map(center2D, center);
  const Vector3D u = UnitColumn(*plane, 0);
  const Vector3D v = UnitColumn(*plane, 1);
  Vector3D n = itk::CrossProduct(u, v); // looking along -n keeps u to the right and v up
  // In a parallel projection the distance does not change the size of the picture; it just has to
  // keep the camera well in front of the plane.
  const double distance = 1000.0 + size.GetNorm();

  vtkCamera *camera = m_VtkRenderer->GetActiveCamera();
  camera->ParallelProjectionOn();
  camera->SetFocalPoint(center[0], center[1], center[2]);
  camera->SetPosition(center[0] + n[0] * distance, center[1] + n[1] * distance, center[2] + n[2] * distance);
  camera->SetViewUp(v[0], v[1], v[2]);
  // VTK's parallel scale is half the height of the view in world units.
  camera->SetParallelScale(size[1] / 2.0);
}

void vorn::BaseRenderer::Reset3DCamera()
{
  double bounds[6];
  bool haveBounds = false;
  if (m_WorldTimeGeometry)
  {
    if (const BaseGeometry::Pointer geometry = m_WorldTimeGeometry->GetGeometryForTimeStep(0))
    {
      for (unsigned int axis = 0; axis < 3; ++axis)
      {
        bounds[2 * axis] = VTK_DOUBLE_MAX;
        bounds[2 * axis + 1] = -VTK_DOUBLE_MAX;
      }
      // Takes the extremes of all eight corners, since in a rotated geometry any of them may be
      // the outermost on an axis.
      for (unsigned int corner = 0; corner < 8; ++corner)
      {
        const Point3D world = geometry->GetCornerPoint(corner);
        for (unsigned int axis = 0; axis < 3; ++axis)
        {
          bounds[2 * axis] = std::min(bounds[2 * axis], world[axis]);
          bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], world[axis]);
        }
      }
      haveBounds = true;
    }
  }
  if (!haveBounds)
  {
    // Without a world geometry the visible props decide. If there are none, VTK leaves the bounds
    // uninitialized, which the next line detects.
    m_VtkRenderer->ComputeVisiblePropBounds(bounds);
    haveBounds = vtkMath::AreBoundsInitialized(bounds);
  }
  if (!haveBounds)
    return; // nothing to look at yet; try again at the next render
  vtkCamera *camera = m_VtkRenderer->GetActiveCamera();
  camera->ParallelProjectionOff();
  const double center[3] = {
    (bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
  camera->SetFocalPoint(center);
  // One unit from the centre is enough to fix the direction; ResetCamera() below moves the camera
  // back along it until the bounds fit.
  camera->SetPosition(center[0] - m_3DTowards[0], center[1] - m_3DTowards[1], center[2] - m_3DTowards[2]);
  camera->SetViewUp(m_3DUp[0], m_3DUp[1], m_3DUp[2]);
  m_VtkRenderer->ResetCamera(bounds);
  m_CameraResetPending = false;
}

void vorn::BaseRenderer::RegisterLocalStorageHandler(LocalStorageHandlerBase *handler)
{
  if (handler != nullptr)
    m_LocalStorageHandlers.insert(handler);
}

void vorn::BaseRenderer::UnregisterLocalStorageHandler(LocalStorageHandlerBase *handler)
{
  m_LocalStorageHandlers.erase(handler);
}

void vorn::BaseRenderer::RemoveAllLocalStorages()
{
  // Each handler deletes its storage without calling back (unregister false).
  const std::set<LocalStorageHandlerBase *> handlers = std::move(m_LocalStorageHandlers);
  // A moved-from set has no specified content, so it is emptied explicitly. The loop runs over the
  // local set, which a handler cannot change through this renderer.
  m_LocalStorageHandlers.clear();
  for (LocalStorageHandlerBase *handler : handlers)
    handler->ClearLocalStorage(this, false);
}

// Detaches from a VTK window that goes before the renderer does. Afterwards the window no longer
// triggers a preparation, the destructor skips its window steps, and a second call does nothing.
void vorn::BaseRenderer::ReleaseRenderWindow()
{
  if (m_RenderWindow == nullptr)
    return;
  for (auto it = Instances().begin(); it != Instances().end();)
    it = it->second == this ? Instances().erase(it) : std::next(it);
  m_RenderWindow->RemoveObserver(m_StartObserver);
  m_RenderWindow->RemoveRenderer(m_VtkRenderer);
  m_RenderWindow = nullptr;
}

void vorn::BaseRenderer::RequestUpdate()
{
  // Just asks the manager for an update; after ReleaseRenderWindow() the call has no effect.
  if (m_RenderWindow != nullptr)
    RenderingManager::GetInstance()->RequestUpdate(m_RenderWindow);
}
