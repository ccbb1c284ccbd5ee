/*
 * Builds four render windows over one data storage, keeps a crosshair point in step with the
 * slices of the three 2-D ones, and draws annotations over the data. Input arrives in HandleEvent;
 * FollowSlices compares the slice positions with the remembered ones and passes a change to
 * SlicesChanged, which calls the listeners and requests a redraw. A request starts a zero-interval
 * timer that runs ExecutePendingRequests, and each renderer's start event calls UpdateOverlay just
 * before the scene is drawn. In the arrays of four, indices 0 to 2 are the 2-D windows and 3 is
 * the 3-D one.
 */
#include "QvornRenderWindowPart.h"

#include "QvornNodeKind.h"

#include "QvornVtkOpenGLWidget.h"

#include "vornBaseRenderer.h"
#include "vornDisplayInteraction.h"
#include "vornImage.h"
#include "vornStatusBar.h"
#include "vornVtkMapper.h"
#include "vornPositionEventFactory.h"
#include "vornPlaneGeometry.h"
#include "vornRenderingManager.h"
#include "vornSliceNavigationController.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>

#include <vtkActor2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapper3D.h>
#include <vtkImageProperty.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  // The order fixes the window index used throughout, so it must match PlaneNames, Colours and the
  // planes set up in the constructor.
  const char *const Ids[4] = {"axial", "sagittal", "coronal", "3d"};
  const char *const PlaneNames[3] = {"Axial", "Sagittal", "Coronal"};
  // Each 2-D window's colour: its name, and its line in the other windows.
  const unsigned char Colours[3][3] = {{230, 60, 60}, {60, 200, 60}, {80, 120, 255}};

  /** The patient direction a world vector points to most (world is LPS). */
  const char *Letter(const vorn::BaseGeometry::VnlVector &d)
  {
    // Finds the component of largest magnitude; on a tie the lower axis stays, as the comparison
    // is strict. For (0.2, -0.9, 0.1) the axis is 1 and the sign negative, which gives "A".
    unsigned int axis = 0;
    for (unsigned int i = 1; i < 3; ++i)
      if (std::abs(d[i]) > std::abs(d[axis]))
        axis = i;
    static const char *const letters[3][2] = {{"L", "R"}, {"P", "A"}, {"S", "I"}};
    return letters[axis][d[axis] >= 0 ? 0 : 1];
  }

  vorn::BaseGeometry::VnlVector Negated(vorn::BaseGeometry::VnlVector d)
  {
    return d * -1.0;
  }

  // Runs a std::function on a VTK event. The function moves to the heap and belongs to the
  // command, whose delete callback frees it once the observer is removed and the last reference
  // goes.
  void AddObserver(vtkObject *subject, unsigned long event, std::function<void()> function)
  {
    auto command = vtkSmartPointer<vtkCallbackCommand>::New();
    auto *held = new std::function<void()>(std::move(function));
    command->SetClientData(held);
    command->SetCallback([](vtkObject *, unsigned long, void *clientData, void *)
                         { (*static_cast<std::function<void()> *>(clientData))(); });
    command->SetClientDataDeleteCallback([](void *clientData) { delete static_cast<std::function<void()> *>(clientData); });
    // The subject takes its own reference here, which keeps the command alive after the local
    // smart pointer ends.
    subject->AddObserver(event, command);
  }
} // namespace

/** What the part draws into a window over the data: the crosshair, the
 *  plane's name and the orientation letters (2-D); the images on the three
 *  slices (3-D). */
struct QvornRenderWindowPart::Overlay
{
  // Null in the 3-D window's overlay, like the lines, name and letters; the 2-D overlays leave
  // slices empty instead.
  vtkSmartPointer<vtkActor2D> crosshair;
  vtkSmartPointer<vtkPolyData> lines;
  vtkSmartPointer<vtkTextActor> name;
  std::array<vtkSmartPointer<vtkTextActor>, 4> letters; // right, left, top, bottom
  // Keyed by 2-D window index and node, so one image can have an actor for each of the three
  // slices.
  std::map<std::pair<int, const vorn::DataNode *>, vtkSmartPointer<vtkImageActor>> slices;
};

QvornRenderWindowPart::QvornRenderWindowPart(vorn::DataStorage *storage, QWidget *parent)
  : QWidget(parent), m_Storage(storage)
{
  // Gives the crosshair a defined place, the world origin, until Fit or SetSelectedPosition moves
  // it.
  m_Crosshair.Fill(0);
  vorn::EnsureDisplayInteraction();
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);
  const vorn::AnatomicalPlane planes[3] = {
    vorn::AnatomicalPlane::Axial, vorn::AnatomicalPlane::Sagittal, vorn::AnatomicalPlane::Coronal};
  for (int i = 0; i < 4; ++i)
  {
    m_Widgets[i] = new QvornVtkOpenGLWidget(this);
    m_Widgets[i]->setObjectName(Ids[i]);
    m_Widgets[i]->setMinimumSize(64, 64);
    const std::string name = "stdmulti.widget" + std::to_string(i);
    m_Windows[i] = vorn::RenderWindow::New(m_Widgets[i]->GetRenderWindow(), name.c_str());
    vorn::BaseRenderer *renderer = m_Windows[i]->GetRenderer();
    renderer->SetDataStorage(storage);
    if (i < 3)
    {
      renderer->SetMapperID(vorn::BaseRenderer::Standard2D);
      m_Windows[i]->GetSliceNavigationController()->SetDefaultViewDirection(planes[i]);
    }
    else
    {
      renderer->SetMapperID(vorn::BaseRenderer::Standard3D);
      // Facing the patient (world LPS: looking from anterior, -y, to
      // posterior), superior up.
      vorn::Vector3D towards, up;
      towards.Fill(0.0), up.Fill(0.0);
      towards[1] = 1.0, up[2] = 1.0;
      renderer->Set3DViewDirection(towards, up);
    }
    m_Widgets[i]->SetRenderer(renderer);
    // The index is captured by value, so each handler still knows its own window after the loop
    // has ended.
    m_Widgets[i]->SetEventHandler([this, i](QEvent *event) { return this->HandleEvent(i, event); });
    // Row i / 2, column i % 2: window 2 goes to row 1, column 0.
    grid->addWidget(m_Widgets[i], i / 2, i % 2);

    // The overlay is brought up to date as the renderer starts to draw,
    // after the scene and the camera were prepared.
    m_Overlays[i] = std::make_unique<Overlay>();
    if (i < 3)
    {
      Overlay &overlay = *m_Overlays[i];
      overlay.lines = vtkSmartPointer<vtkPolyData>::New();
      auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
      // The mapper keeps this one poly data object; UpdateOverlay replaces the points, lines and
      // colours inside it.
      mapper->SetInputData(overlay.lines);
      overlay.crosshair = vtkSmartPointer<vtkActor2D>::New();
      overlay.crosshair->SetMapper(mapper);
      overlay.crosshair->PickableOff();
      renderer->GetVtkRenderer()->AddViewProp(overlay.crosshair);
      auto text = [&](const char *input, const unsigned char *colour)
      {
        auto actor = vtkSmartPointer<vtkTextActor>::New();
        actor->SetInput(input);
        actor->PickableOff();
        // Positions run from 0 to 1 across the viewport, so the text keeps its place when the
        // window is resized.
        actor->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
        actor->GetTextProperty()->SetBold(true);
        actor->GetTextProperty()->SetShadow(true);
        actor->GetTextProperty()->SetColor(colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0);
        renderer->GetVtkRenderer()->AddViewProp(actor);
        return actor;
      };
      static const unsigned char white[3] = {230, 230, 230};
      overlay.name = text(PlaneNames[i], Colours[i]);
      overlay.name->GetTextProperty()->SetJustificationToLeft();
      overlay.name->GetTextProperty()->SetVerticalJustificationToTop();
      overlay.name->GetPositionCoordinate()->SetValue(0.01, 0.99);
      // Same order as Overlay::letters. The justification below anchors each letter on the side
      // facing its window edge, so that it extends inwards and is not cut off.
      const double places[4][2] = {{0.99, 0.5}, {0.01, 0.5}, {0.5, 0.99}, {0.5, 0.01}};
      for (int k = 0; k < 4; ++k)
      {
        overlay.letters[k] = text("", white);
        vtkTextProperty *property = overlay.letters[k]->GetTextProperty();
        property->SetJustification(k == 0 ? VTK_TEXT_RIGHT : k == 1 ? VTK_TEXT_LEFT : VTK_TEXT_CENTERED);
        property->SetVerticalJustification(k == 2 ? VTK_TEXT_TOP : k == 3 ? VTK_TEXT_BOTTOM : VTK_TEXT_CENTERED);
        overlay.letters[k]->GetPositionCoordinate()->SetValue(places[k][0], places[k][1]);
      }
    }
    AddObserver(renderer->GetVtkRenderer(), vtkCommand::StartEvent, [this, i]() { this->UpdateOverlay(i); });
  }
  // Render on demand: a request schedules one pass once the event loop is free.
  m_Timer = new QTimer(this);
  m_Timer->setSingleShot(true);
  m_Timer->setInterval(0);
  connect(m_Timer, &QTimer::timeout, this, &QvornRenderWindowPart::ExecutePendingRequests);
  // A timer already running covers further requests, so a burst of them leads to one pass. The
  // listener captures this, so its tag is kept for removal in the destructor.
  m_RequestListener = vorn::RenderingManager::GetInstance()->AddRequestListener(
    [this]()
    {
      if (!m_Timer->isActive())
        m_Timer->start();
    });
  // The baseline for FollowSlices. Without it, the first event would look like a slice step
  // wherever a position is not 0.
  m_SlicePositions = this->SlicePositions();

  // A node added or removed changes what the windows draw: one render of
  // them follows, whoever changed the storage (a view's result, a worker's
  // intermediate tracts, a removal). Requests made in one pass of the event
  // loop are drawn once.
  if (m_Storage.IsNotNull())
  {
    auto redraw = [this](const vorn::DataNode *) { this->RequestWindowsUpdate(); };
    m_StorageListeners[0] = m_Storage->AddNodeAddedListener(redraw);
    m_StorageListeners[1] = m_Storage->AddNodeRemovedListener(redraw);
  }
}

// Asks only for this part's four windows, where RequestUpdate goes to the manager's
// RequestUpdateAll.
void QvornRenderWindowPart::RequestWindowsUpdate()
{
  for (const auto &window : m_Windows)
    if (window.IsNotNull())
      vorn::RenderingManager::GetInstance()->RequestUpdate(window->GetVtkRenderWindow());
}

// The storage and the rendering manager can outlive this part, so the listeners that capture it go
// first, then the timer stops. Observers and the widgets' renderer pointers are cleared while the
// windows still exist, and only then are the windows released. The widgets are children of this
// widget and are deleted later by Qt.
QvornRenderWindowPart::~QvornRenderWindowPart()
{
  if (m_Storage.IsNotNull())
    for (unsigned long tag : m_StorageListeners)
      m_Storage->RemoveNodeListener(tag);
  vorn::RenderingManager::GetInstance()->RemoveRequestListener(m_RequestListener);
  m_Timer->stop();
  for (int i = 0; i < 4; ++i)
    m_Windows[i]->GetRenderer()->GetVtkRenderer()->RemoveAllObservers();
  for (QvornVtkOpenGLWidget *widget : m_Widgets)
    widget->SetRenderer(nullptr);
  for (auto &window : m_Windows)
    window = nullptr;
}

QStringList QvornRenderWindowPart::GetRenderWindowIds() const
{
  return QStringList() << Ids[0] << Ids[1] << Ids[2] << Ids[3];
}

// The match is exact and case-sensitive; an empty or unknown id gives null.
vorn::RenderWindow *QvornRenderWindowPart::GetRenderWindow(const QString &id) const
{
  for (int i = 0; i < 4; ++i)
    if (id == Ids[i])
      return m_Windows[i];
  return nullptr;
}

QvornVtkOpenGLWidget *QvornRenderWindowPart::GetWidget(const QString &id) const
{
  for (int i = 0; i < 4; ++i)
    if (id == Ids[i])
      return m_Widgets[i];
  return nullptr;
}

vorn::Point3D QvornRenderWindowPart::GetSelectedPosition(const QString &id) const
{
  // With a window's id the answer is the centre of its current plane, not the crosshair. An empty
  // or unknown id, or a window without a plane, falls back to the crosshair.
  vorn::RenderWindow *window = id.isEmpty() ? nullptr : this->GetRenderWindow(id);
  if (window != nullptr)
    if (const vorn::PlaneGeometry *plane = window->GetSliceNavigationController()->GetCurrentPlaneGeometry())
      return plane->GetCenter();
  return m_Crosshair;
}

void QvornRenderWindowPart::SetSelectedPosition(const vorn::Point3D &position, const QString &id)
{
  // With an id, just that window's slice moves and the crosshair point stays. "3d" or an unknown
  // id moves no slice, yet the listeners are still called.
  for (int i = 0; i < 3; ++i)
    if (id.isEmpty() || id == Ids[i])
      m_Windows[i]->GetSliceNavigationController()->SelectSliceByPoint(position);
  if (id.isEmpty())
    m_Crosshair = position;
  // This also renews the remembered positions, so the next input event does not mistake this move
  // for a slice step.
  this->SlicesChanged();
}

void QvornRenderWindowPart::RequestUpdate(unsigned int requestType)
{
  // Values above 2 become 0 before the cast: 2 passes through, 3 turns into 0.
  vorn::RenderingManager::GetInstance()->RequestUpdateAll(
    static_cast<vorn::RenderingManager::RequestType>(requestType <= 2 ? requestType : 0));
}

unsigned long QvornRenderWindowPart::AddSliceChangedListener(std::function<void()> listener)
{
  // Tags count up from 1, so a removed listener's tag is not handed to a later one.
  const unsigned long tag = m_NextTag++;
  m_Listeners[tag] = std::move(listener);
  return tag;
}

void QvornRenderWindowPart::RemoveSliceChangedListener(unsigned long tag)
{
  m_Listeners.erase(tag);
}

void QvornRenderWindowPart::SlicesChanged()
{
  // Stored before the listeners run, so a listener that moves slices itself starts from the
  // current positions.
  m_SlicePositions = this->SlicePositions();
  // The calls go through a copy, because a listener may add or remove listeners and so invalidate
  // an iteration over the map. One removed during the round is still called in it.
  std::vector<std::function<void()>> listeners;
  for (const auto &entry : m_Listeners)
    listeners.push_back(entry.second);
  for (const auto &listener : listeners)
    listener();
  this->RequestUpdate(0);
}

void QvornRenderWindowPart::Fit()
{
  // One box, of the visible data, both frames the windows and centres the
  // crosshair: hidden data moves neither.
  const vorn::TimeGeometry::Pointer bounds = m_Storage->ComputeBoundingGeometry3D(nullptr, "visible");
  if (!vorn::RenderingManager::GetInstance()->InitializeViews(bounds, vorn::RenderingManager::REQUEST_UPDATE_ALL, true))
    return;
  // The empty id moves all three slices and the crosshair together and informs the listeners; if
  // the views could not be initialized, none of this happens.
  this->SetSelectedPosition(bounds->GetGeometryForTimeStep(0)->GetCenter());
}

void QvornRenderWindowPart::ExecutePendingRequests()
{
  vorn::RenderingManager *manager = vorn::RenderingManager::GetInstance();
  // A shown widget renders in its paint event, once; windows drawn by no
  // widget (and other windows of the process) render here.
  for (int i = 0; i < 4; ++i)
    if (m_Widgets[i]->IsInitialized() && manager->TakePendingRequest(m_Windows[i]->GetVtkRenderWindow()))
      m_Widgets[i]->update();
  // Requests taken in the loop above are no longer pending, so those windows are not drawn twice.
  // For an uninitialized widget the && stops before taking the request, which leaves it for this
  // call.
  manager->ExecutePendingRequests();
  this->RefreshReadout();
}

void QvornRenderWindowPart::RefreshReadout()
{
  if (m_ReadoutWindow < 0)
    return;
  const QString text = this->DescribePoint(m_ReadoutWindow, m_ReadoutPoint);
  // Unchanged text is not sent again, so a plain redraw does not overwrite another status message.
  // Empty text leaves the last readout standing.
  if (text == m_Readout || text.isEmpty())
    return;
  m_Readout = text;
  vorn::StatusBar::GetInstance()->DisplayText(m_Readout.toLocal8Bit().constData());
}

std::array<unsigned int, 3> QvornRenderWindowPart::SlicePositions() const
{
  // Whole step numbers rather than millimetres, so FollowSlices can compare them exactly.
  std::array<unsigned int, 3> positions{};
  for (int i = 0; i < 3; ++i)
    positions[i] = m_Windows[i]->GetSliceNavigationController()->GetStepper()->GetPos();
  return positions;
}

void QvornRenderWindowPart::FollowSlices(int window, QEvent *event)
{
  // Movement is recognised by the step positions alone, whatever the event was; if all three are
  // unchanged, the listeners are not called.
  const std::array<unsigned int, 3> positions = this->SlicePositions();
  if (positions == m_SlicePositions)
    return;
  bool pointed = false;
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
  {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // buttons() holds the buttons that are down and so serves press and drag alike; button() is
    // empty for a move.
    pointed = (mouse->buttons() & Qt::LeftButton) != 0;
    // The crosshair takes the exact point under the pointer, which may lie between two slice
    // centres.
    if (pointed)
      m_Windows[window]->GetRenderer()->DisplayToWorld(m_Widgets[window]->ToDisplayPoint(mouse->position()),
                                                       m_Crosshair);
  }
  if (!pointed)
  {
    // A slice stepped: the crosshair goes onto each moved plane.
    for (int i = 0; i < 3; ++i)
    {
      if (positions[i] == m_SlicePositions[i])
        continue;
      if (const vorn::PlaneGeometry *plane = m_Windows[i]->GetSliceNavigationController()->GetCurrentPlaneGeometry())
      {
        // Takes away the crosshair's offset along the normal and leaves its place within the plane
        // alone. With normal (0, 0, 1), crosshair z = 12 and a signed distance of -3, z becomes
        // 15. A zero normal is skipped, as it would mean dividing by zero.
        vorn::Vector3D normal = plane->GetNormal();
        const double length = normal.GetNorm();
        if (length > 0)
          m_Crosshair -= normal * (plane->SignedDistance(m_Crosshair) / length);
      }
    }
  }
  this->SlicesChanged();
}

bool QvornRenderWindowPart::HandleEvent(int window, QEvent *event)
{
  // The dispatcher has had the event (the display interaction acts on 2-D
  // windows); the part follows what it moved and turns the 3-D camera.
  if (window < 3)
  {
    this->FollowSlices(window, event);
    // The readout follows the point under the pointer: as it moves, and as
    // the wheel steps the slice beneath it.
    QPointF pointer;
    bool pointed = false;
    if (event->type() == QEvent::MouseMove)
    {
      pointer = static_cast<QMouseEvent *>(event)->position();
      pointed = true;
    }
    else if (event->type() == QEvent::Wheel)
    {
      pointer = static_cast<QWheelEvent *>(event)->position();
      pointed = true;
    }
    if (pointed)
    {
      // Window and point are remembered so that RefreshReadout can describe the same spot again
      // when the data changes under a resting pointer.
      m_ReadoutWindow = window;
      m_ReadoutPoint = m_Widgets[window]->ToDisplayPoint(pointer);
      m_Readout = this->DescribePoint(window, m_ReadoutPoint);
      if (!m_Readout.isEmpty())
        vorn::StatusBar::GetInstance()->DisplayText(m_Readout.toLocal8Bit().constData());
    }
    // False even when slices moved; true is returned only for a left press or left drag in the 3-D
    // window.
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress)
  {
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Starts the drag here; otherwise the first move would turn the camera by the distance from
    // where the previous drag ended.
    m_LastMouse = mouse->position().toPoint();
    return mouse->button() == Qt::LeftButton;
  }
  if (event->type() == QEvent::MouseMove)
  {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!(mouse->buttons() & Qt::LeftButton))
      return false;
    const QPoint delta = mouse->position().toPoint() - m_LastMouse;
    m_LastMouse = mouse->position().toPoint();
    vtkCamera *camera = m_Windows[3]->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
    // Half a degree per pixel: 40 pixels to the right give an azimuth of -20, and 40 down an
    // elevation of +20, since Qt's y grows downwards.
    camera->Azimuth(-0.5 * delta.x());
    camera->Elevation(0.5 * delta.y());
    // Elevation moves the camera without adjusting its view-up vector; this makes the two
    // perpendicular again, so that repeated drags do not bring them into line.
    camera->OrthogonalizeViewUp();
    vorn::RenderingManager::GetInstance()->RequestUpdate(m_Windows[3]->GetVtkRenderWindow());
    return true;
  }
  return false;
}

QString QvornRenderWindowPart::DescribePoint(int window, const vorn::InteractionPositionEvent::Point2D &displayPoint) const
{
  // Also rejects -1, the value of m_ReadoutWindow before a 2-D window was pointed at.
  if (window < 0 || window > 2)
    return QString();
  vorn::BaseRenderer *renderer = m_Windows[window]->GetRenderer();
  vorn::Point3D world;
  if (!renderer->DisplayToWorld(displayPoint, world))
    return QString();
  // The text grows step by step from here, and each early return hands back what is known so far:
  // outside the image, just the position.
  QString text = QString("Position: %1, %2, %3 mm").arg(world[0], 0, 'f', 2).arg(world[1], 0, 'f', 2).arg(world[2], 0, 'f', 2);

  // The top visible image: the highest layer, the later one of equal layers.
  vorn::Image *top = nullptr;
  const vorn::DataNode *topNode = nullptr;
  int topLayer = 0;
  const vorn::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
  for (const vorn::DataNode::Pointer &node : *all)
  {
    auto *image = node ? dynamic_cast<vorn::Image *>(node->GetData()) : nullptr;
    if (image == nullptr || !image->IsInitialized() || !node->GetVisibility(renderer))
      continue;
    bool helper = false;
    if (node->GetBoolProperty("helper object", helper) && helper)
      continue;
    int layer = 0;
    node->GetIntProperty("layer", layer, renderer);
    // The null test admits a first image with a negative layer, which would otherwise lose against
    // the initial 0. Layers 1, 3, 3 select the third image.
    if (top == nullptr || layer >= topLayer)
    {
      top = image;
      topNode = node;
      topLayer = layer;
    }
  }
  if (top == nullptr)
    return text;
  // One time step serves both the geometry and the voxels, so that index and value describe the
  // same moment.
  const unsigned int timeStep = renderer->GetTimeStep(top);
  const vorn::BaseGeometry *geometry = top->GetGeometry(timeStep);
  vtkImageData *volume = top->GetVtkImageData(static_cast<int>(timeStep), 0);
  vtkDataArray *scalars = volume != nullptr ? volume->GetPointData()->GetScalars() : nullptr;
  if (geometry == nullptr || scalars == nullptr)
    return text;
  vorn::Point3D continuous;
  geometry->WorldToIndex(world, continuous);
  long index[3];
  // Becomes the flat voxel number, with x running fastest: in a 10 x 20 x 5 image, index (3, 2, 1)
  // gives 3 + 2 * 10 + 1 * 200 = 223.
  vtkIdType id = 0;
  vtkIdType stride = 1;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // Rounds to the nearest voxel centre: 3.6 and 4.4 both give 4, while -0.6 gives -1 and is
    // rejected.
    index[axis] = std::lround(continuous[axis]);
    const long size = static_cast<long>(top->GetDimension(static_cast<int>(axis)));
    // Each axis is checked before it enters the flat number; x = 10 in a row of 10 would otherwise
    // read the first voxel of the next row.
    if (index[axis] < 0 || index[axis] >= size)
      return text;
    id += index[axis] * stride;
    stride *= size;
  }
  text += QString("  Index: %1, %2, %3").arg(index[0]).arg(index[1]).arg(index[2]);
  const vorn::PixelType pixelType = top->GetPixelType();
  if (pixelType.GetPixelType() == itk::CommonEnums::IOPixel::DIFFUSIONTENSOR3D && pixelType.GetNumberOfComponents() == 6)
  {
    // A tensor is its six components, not the first of them (nor the colour
    // a tensor image draws with): read from the image's own voxels.
    vtkImageData *voxels = top->vorn::Image::GetVtkImageData(static_cast<int>(timeStep), 0);
    vtkDataArray *tensors = voxels != nullptr ? voxels->GetPointData()->GetScalars() : nullptr;
    // The number was computed from the image's dimensions, so it is checked against this array's
    // own length, and six components must exist before six are read.
    if (tensors == nullptr || tensors->GetNumberOfComponents() != 6 || id >= tensors->GetNumberOfTuples())
      return text;
    QStringList components;
    for (int c = 0; c < 6; ++c)
      components << QString::number(tensors->GetComponent(id, c), 'g', 4);
    text += QString("  Tensor (xx, xy, xz, yy, yz, zz): %1").arg(components.join(", "));
  }
  else
  {
    // Held within the components present: channel 7 of 3 components reads channel 2. The inner max
    // keeps the upper bound from dropping below 0, where std::clamp would be undefined.
    int channel = 0;
    topNode->GetIntProperty("DisplayChannel", channel, renderer);
    channel = std::clamp(channel, 0, std::max(0, scalars->GetNumberOfComponents() - 1));
    text += QString("  Value: %1").arg(scalars->GetComponent(id, channel), 0, 'g', 6);
  }
  // A DWI and the models made from it share a name: the kind tells them apart.
  text += QString("  (%1, %2)").arg(QString::fromStdString(topNode->GetName()), QvornNodeKind::Word(topNode));
  return text;
}

void QvornRenderWindowPart::UpdateOverlay(int window)
{
  // Runs inside the renderer's own draw, so it changes actors but requests no update; a request
  // here would schedule another pass after every draw.
  if (window == 3)
  {
    this->UpdateSlicesIn3D();
    return;
  }
  Overlay &overlay = *m_Overlays[window];
  vorn::BaseRenderer *renderer = m_Windows[window]->GetRenderer();
  const vorn::PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
  // Scales text and lines for dense screens: a ratio of 1.5 gives font size 21 and line width 2, a
  // ratio of 1 gives 14 and 1.
  const double ratio = m_Widgets[window]->devicePixelRatioF();
  const int fontSize = static_cast<int>(std::lround(14 * ratio));
  overlay.name->GetTextProperty()->SetFontSize(fontSize);
  for (auto &letter : overlay.letters)
    letter->GetTextProperty()->SetFontSize(fontSize);

  // Filled anew on each draw, so a cut that no longer exists leaves no line behind.
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetNumberOfComponents(3);
  if (plane != nullptr)
  {
    // Orientation letters: screen right and up are the plane's first two axes.
    const vorn::BaseGeometry::VnlVector right = plane->GetMatrixColumn(0);
    const vorn::BaseGeometry::VnlVector up = plane->GetMatrixColumn(1);
    overlay.letters[0]->SetInput(Letter(right));
    overlay.letters[1]->SetInput(Letter(Negated(right)));
    overlay.letters[2]->SetInput(Letter(up));
    overlay.letters[3]->SetInput(Letter(Negated(up)));

    // The crosshair: where each other window's slice cuts this one.
    const int *size = renderer->GetSize();
    // Twice the diagonal, so a line spans the window from any anchor inside it: 300 x 400 pixels
    // give a reach of 1000.
    const double reach = 2.0 * std::hypot(size[0], size[1]);
    const vorn::Vector3D normal = plane->GetNormal();
    for (int other = 0; other < 3; ++other)
    {
      if (other == window)
        continue;
      const vorn::PlaneGeometry *cut = m_Windows[other]->GetSliceNavigationController()->GetCurrentPlaneGeometry();
      if (cut == nullptr)
        continue;
      // The cut runs at right angles to both normals. Its length nears 0 for parallel planes, so
      // the test has to come before Normalize.
      vorn::Vector3D along = itk::CrossProduct(normal, cut->GetNormal());
      if (along.GetNorm() < 1e-9)
        continue; // parallel slices do not cut
      along.Normalize();
      // The crosshair may lie slightly off the displayed slice; projecting it makes the line show
      // the slice itself.
      const vorn::Point3D through = cut->ProjectPointOntoPlane(m_Crosshair);
      vorn::Point2D a, b;
      // Two world points one unit apart give the line's direction on the display. The direction is
      // then scaled to length 1, so the zoom does not affect how far the line reaches.
      renderer->WorldToDisplay(through, a);
      renderer->WorldToDisplay(through + along, b);
      double dx = b[0] - a[0], dy = b[1] - a[1];
      const double length = std::hypot(dx, dy);
      // Written this way round so that a NaN length is skipped as well as zero.
      if (!(length > 0))
        continue;
      dx /= length;
      dy /= length;
      const vtkIdType first = points->InsertNextPoint(a[0] - reach * dx, a[1] - reach * dy, 0.0);
      const vtkIdType second = points->InsertNextPoint(a[0] + reach * dx, a[1] + reach * dy, 0.0);
      const vtkIdType ids[2] = {first, second};
      cells->InsertNextCell(2, ids);
      // One colour per line, in the order of the cells. A skipped cut adds neither, which keeps
      // the two lists paired.
      colours->InsertNextTypedTuple(Colours[other]);
    }
  }
  else
    for (auto &letter : overlay.letters)
      letter->SetInput("");
  // Without a plane these are empty, which clears the lines of the previous draw.
  overlay.lines->SetPoints(points);
  overlay.lines->SetLines(cells);
  overlay.lines->GetCellData()->SetScalars(colours);
  overlay.lines->Modified();
  overlay.crosshair->GetProperty()->SetLineWidth(static_cast<float>(std::max(1.0, std::round(ratio))));
}

void QvornRenderWindowPart::UpdateSlicesIn3D()
{
  // The images as each 2-D window draws them, on their slices in space: the
  // 3-D window shows its own actors of the 2-D slice pictures (a window's
  // graphics resources are its own).
  Overlay &overlay = *m_Overlays[3];
  vtkRenderer *renderer3D = m_Windows[3]->GetRenderer()->GetVtkRenderer();
  // Collects the actors wanted in this draw; comparing it with overlay.slices shows which to
  // remove and which to add.
  std::map<std::pair<int, const vorn::DataNode *>, vtkSmartPointer<vtkImageActor>> shown;
  const vorn::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
  for (int window = 0; window < 3; ++window)
  {
    vorn::BaseRenderer *renderer2D = m_Windows[window]->GetRenderer();
    // Without a plane there is no slice to place; actors this window had before are then missing
    // from shown and are removed below.
    if (renderer2D->GetCurrentWorldPlaneGeometry() == nullptr)
      continue;
    for (const vorn::DataNode::Pointer &node : *all)
    {
      // The image must be visible both in the 2-D window it is taken from and in the 3-D window.
      if (node.IsNull() || dynamic_cast<vorn::Image *>(node->GetData()) == nullptr ||
          !node->GetVisibility(renderer2D) || !node->GetVisibility(m_Windows[3]->GetRenderer()))
        continue;
      auto *mapper = dynamic_cast<vorn::VtkMapper *>(node->GetMapper(vorn::BaseRenderer::Standard2D));
      if (mapper == nullptr)
        continue;
      // The 2-D window may not have been drawn since the last change, so its picture is brought up
      // to date before it is copied.
      mapper->Update(renderer2D);
      auto *picture = vtkImageActor::SafeDownCast(mapper->GetVtkProp(renderer2D));
      if (picture == nullptr || picture->GetInput() == nullptr)
        continue;
      const auto key = std::make_pair(window, node.GetPointer());
      auto found = overlay.slices.find(key);
      // An actor from the previous draw is reused, so it stays in the renderer and need not be
      // removed and added again.
      vtkSmartPointer<vtkImageActor> actor =
        found != overlay.slices.end() ? found->second : vtkSmartPointer<vtkImageActor>::New();
      // The image data and the matrix that places the slice in space are shared with the 2-D
      // picture, while the property is copied, so each actor has its own.
      actor->SetInputData(picture->GetInput());
      actor->SetUserMatrix(picture->GetUserMatrix());
      actor->GetProperty()->DeepCopy(picture->GetProperty());
      actor->SetVisibility(picture->GetVisibility());
      actor->GetMapper()->SetBorder(picture->GetMapper()->GetBorder());
      actor->PickableOff();
      shown[key] = actor;
    }
  }
  // Drops actors whose node was removed or hidden, or whose window no longer yields a picture.
  for (const auto &entry : overlay.slices)
    if (shown.count(entry.first) == 0)
      renderer3D->RemoveViewProp(entry.second);
  for (const auto &entry : shown)
    if (!renderer3D->HasViewProp(entry.second))
      renderer3D->AddViewProp(entry.second);
  // Comes after both loops, which need the old and the new map; the old entries are released when
  // shown goes out of scope.
  overlay.slices.swap(shown);
  // Slices may have moved or appeared beyond the former near and far limits, where they would be
  // cut off.
  renderer3D->ResetCameraClippingRange();
}
