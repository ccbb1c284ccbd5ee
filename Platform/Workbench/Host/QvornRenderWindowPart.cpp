#include "QvornRenderWindowPart.h"

#include "QvornVtkOpenGLWidget.h"

#include "vornBaseRenderer.h"
#include "vornDisplayInteraction.h"
#include "vornPositionEventFactory.h"
#include "vornPlaneGeometry.h"
#include "vornRenderingManager.h"
#include "vornSliceNavigationController.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <vector>

namespace
{
  const char *const Ids[4] = {"axial", "sagittal", "coronal", "3d"};
}

QvornRenderWindowPart::QvornRenderWindowPart(vorn::DataStorage *storage, QWidget *parent)
  : QWidget(parent), m_Storage(storage)
{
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
      renderer->SetMapperID(vorn::BaseRenderer::Standard3D);
    m_Widgets[i]->SetRenderer(renderer);
    m_Widgets[i]->SetEventHandler([this, i](QEvent *event) { return this->HandleEvent(i, event); });
    grid->addWidget(m_Widgets[i], i / 2, i % 2);
  }
  m_Timer = new QTimer(this);
  m_Timer->setInterval(15);
  connect(m_Timer, &QTimer::timeout, this, &QvornRenderWindowPart::ExecutePendingRequests);
  m_Timer->start();
  m_SlicePositions = this->SlicePositions();
}

QvornRenderWindowPart::~QvornRenderWindowPart()
{
  m_Timer->stop();
  for (QvornVtkOpenGLWidget *widget : m_Widgets)
    widget->SetRenderer(nullptr);
  for (auto &window : m_Windows)
    window = nullptr;
}

QStringList QvornRenderWindowPart::GetRenderWindowIds() const
{
  return QStringList() << Ids[0] << Ids[1] << Ids[2] << Ids[3];
}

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
  vorn::RenderWindow *window = id.isEmpty() ? nullptr : this->GetRenderWindow(id);
  if (window != nullptr)
    if (const vorn::PlaneGeometry *plane = window->GetSliceNavigationController()->GetCurrentPlaneGeometry())
      return plane->GetCenter();
  return m_Crosshair;
}

void QvornRenderWindowPart::SetSelectedPosition(const vorn::Point3D &position, const QString &id)
{
  for (int i = 0; i < 3; ++i)
    if (id.isEmpty() || id == Ids[i])
      m_Windows[i]->GetSliceNavigationController()->SelectSliceByPoint(position);
  if (id.isEmpty())
    m_Crosshair = position;
  this->SlicesChanged();
}

void QvornRenderWindowPart::RequestUpdate(unsigned int requestType)
{
  vorn::RenderingManager::GetInstance()->RequestUpdateAll(
    static_cast<vorn::RenderingManager::RequestType>(requestType <= 2 ? requestType : 0));
}

unsigned long QvornRenderWindowPart::AddSliceChangedListener(std::function<void()> listener)
{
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
  m_SlicePositions = this->SlicePositions();
  std::vector<std::function<void()>> listeners;
  for (const auto &entry : m_Listeners)
    listeners.push_back(entry.second);
  for (const auto &listener : listeners)
    listener();
  this->RequestUpdate(0);
}

void QvornRenderWindowPart::Fit()
{
  if (!vorn::RenderingManager::GetInstance()->InitializeViewsByBoundingObjects(m_Storage))
    return;
  const vorn::TimeGeometry::Pointer bounds = m_Storage->ComputeBoundingGeometry3D();
  if (bounds.IsNotNull() && bounds->CountTimeSteps() > 0)
    this->SetSelectedPosition(bounds->GetGeometryForTimeStep(0)->GetCenter());
}

void QvornRenderWindowPart::ExecutePendingRequests()
{
  vorn::RenderingManager *manager = vorn::RenderingManager::GetInstance();
  bool pending = false;
  for (int i = 0; i < 4; ++i)
    if (manager->IsUpdatePending(m_Windows[i]->GetVtkRenderWindow()))
    {
      pending = true;
      if (m_Widgets[i]->IsInitialized())
        m_Widgets[i]->update();
    }
  if (pending)
    manager->ExecutePendingRequests();
}

std::array<unsigned int, 3> QvornRenderWindowPart::SlicePositions() const
{
  std::array<unsigned int, 3> positions{};
  for (int i = 0; i < 3; ++i)
    positions[i] = m_Windows[i]->GetSliceNavigationController()->GetStepper()->GetPos();
  return positions;
}

void QvornRenderWindowPart::FollowSlices(int window, QEvent *event)
{
  const std::array<unsigned int, 3> positions = this->SlicePositions();
  if (positions == m_SlicePositions)
    return;
  bool pointed = false;
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
  {
    auto *mouse = static_cast<QMouseEvent *>(event);
    pointed = (mouse->buttons() & Qt::LeftButton) != 0;
    if (pointed)
      m_Crosshair = vorn::PositionEventFactory::GetWorldPosition(
        m_Windows[window]->GetRenderer(), m_Widgets[window]->ToDisplayPoint(mouse->position()));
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
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress)
  {
    auto *mouse = static_cast<QMouseEvent *>(event);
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
    camera->Azimuth(-0.5 * delta.x());
    camera->Elevation(0.5 * delta.y());
    camera->OrthogonalizeViewUp();
    vorn::RenderingManager::GetInstance()->RequestUpdate(m_Windows[3]->GetVtkRenderWindow());
    return true;
  }
  return false;
}
