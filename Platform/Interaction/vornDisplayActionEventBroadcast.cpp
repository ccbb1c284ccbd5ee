/*
 * Turns events that no interactor took into navigation: crosshair, slice scrolling, panning and
 * zooming. The constructor registers the object as an observer; Notify feeds unhandled events to
 * the state machine, which calls the functions bound in ConnectActionsAndFunctions. A drag has to
 * begin with InitMove, which stores the pointer position that Move or Zoom then reads and advances
 * at every step. Actions ignore events without a 2-D sender.
 */
#include "vornDisplayActionEventBroadcast.h"

#include "vornBaseRenderer.h"
#include "vornDispatcher.h"
#include "vornMouseWheelEvent.h"
#include "vornRenderingManager.h"

#include <cmath>

namespace
{
  /** The event as a position event from a 2-D window, or null. */
  vorn::InteractionPositionEvent *From2DWindow(vorn::InteractionEvent *event)
  {
    auto *position = dynamic_cast<vorn::InteractionPositionEvent *>(event);
    vorn::BaseRenderer *renderer = position ? position->GetSender() : nullptr;
    return renderer && renderer->GetMapperID() == vorn::BaseRenderer::Standard2D ? position : nullptr;
  }

  // Zoom factor per display pixel of a right drag (upwards zooms in).
  constexpr double ZoomPerPixel = 1.01;
} // namespace

vorn::DisplayActionEventBroadcast::DisplayActionEventBroadcast()
{
  m_LastDisplayPoint.Fill(0);
  m_ZoomCenter.Fill(0);
  Dispatcher::RegisterInteractionEventObserver(this);
}

vorn::DisplayActionEventBroadcast::~DisplayActionEventBroadcast()
{
  // The dispatcher's list holds raw pointers, so the entry must go before this object does.
  Dispatcher::UnregisterInteractionEventObserver(this);
}

void vorn::DisplayActionEventBroadcast::Notify(InteractionEvent *event, bool isHandled)
{
  if (!isHandled)
    this->HandleEvent(event);
}

void vorn::DisplayActionEventBroadcast::ConnectActionsAndFunctions()
{
  using Action = MessageDelegate2<Self, StateMachineAction *, InteractionEvent *, void>;
  AddActionFunction("setCrosshair", Action(this, &Self::SetCrosshair));
  AddActionFunction("scrollOneSlice", Action(this, &Self::ScrollOneSlice));
  AddActionFunction("initMove", Action(this, &Self::InitMove));
  // Zooming needs the same start position as moving, so both names share InitMove; Move ignores
  // the zoom centre.
  AddActionFunction("initZoom", Action(this, &Self::InitMove));
  AddActionFunction("move", Action(this, &Self::Move));
  AddActionFunction("zoom", Action(this, &Self::Zoom));
}

void vorn::DisplayActionEventBroadcast::SetCrosshair(StateMachineAction *, InteractionEvent *event)
{
  InteractionPositionEvent *position = From2DWindow(event);
  if (!position)
    return;
  RenderingManager::Pointer manager = RenderingManager::GetInstance();
  // The world point comes from the window under the pointer but goes to the 2-D windows of the
  // whole application, so that they show the same place.
  for (vtkRenderWindow *window : manager->GetAllRegisteredRenderWindows())
  {
    BaseRenderer *renderer = BaseRenderer::GetInstance(window);
    if (renderer && renderer->GetMapperID() == BaseRenderer::Standard2D)
      renderer->GetSliceNavigationController()->SelectSliceByPoint(position->GetPositionInWorld());
  }
  manager->RequestUpdateAll(RenderingManager::REQUEST_UPDATE_ALL);
}

void vorn::DisplayActionEventBroadcast::ScrollOneSlice(StateMachineAction *, InteractionEvent *event)
{
  auto *wheel = dynamic_cast<MouseWheelEvent *>(From2DWindow(event));
  // A zero delta has no direction; without this test it would step to the previous slice.
  if (!wheel || wheel->GetWheelDelta() == 0)
    return;
  BaseRenderer *renderer = wheel->GetSender();
  Stepper *stepper = renderer->GetSliceNavigationController()->GetStepper();
  if (wheel->GetWheelDelta() > 0)
    stepper->Next();
  else
    stepper->Previous();
  RenderingManager::GetInstance()->RequestUpdateAll(RenderingManager::REQUEST_UPDATE_ALL);
}

void vorn::DisplayActionEventBroadcast::InitMove(StateMachineAction *, InteractionEvent *event)
{
  InteractionPositionEvent *position = From2DWindow(event);
  if (!position)
    return;
  m_LastDisplayPoint = position->GetPointerPositionOnScreen();
  // A zoom keeps the point under the pointer where it is.
  position->GetSender()->DisplayToPlane(m_LastDisplayPoint, m_ZoomCenter);
}

void vorn::DisplayActionEventBroadcast::Move(StateMachineAction *, InteractionEvent *event)
{
  InteractionPositionEvent *position = From2DWindow(event);
  if (!position)
    return;
  BaseRenderer *renderer = position->GetSender();
  const InteractionPositionEvent::Point2D now = position->GetPointerPositionOnScreen();
  const double scale = renderer->GetScaleFactorMMPerDisplayUnit();
  // The picture follows the pointer: the viewport moves the other way.
  Vector2D shift;
  // Dragging 10 pixels to the right at 0.5 mm per pixel shifts the viewport by -5 mm.
  shift[0] = -(now[0] - m_LastDisplayPoint[0]) * scale;
  shift[1] = -(now[1] - m_LastDisplayPoint[1]) * scale;
  renderer->MoveViewportMM(shift);
  // Each step is measured from the one before; keeping the old point would apply the same distance
  // again.
  m_LastDisplayPoint = now;
  renderer->RequestUpdate();
}

void vorn::DisplayActionEventBroadcast::Zoom(StateMachineAction *, InteractionEvent *event)
{
  InteractionPositionEvent *position = From2DWindow(event);
  if (!position)
    return;
  BaseRenderer *renderer = position->GetSender();
  const InteractionPositionEvent::Point2D now = position->GetPointerPositionOnScreen();
  // The distance since the last event is the exponent: 10 pixels up give about 1.105, 10 down
  // about 0.905. Several small steps multiply to the same factor as one large step.
  const double factor = std::pow(ZoomPerPixel, now[1] - m_LastDisplayPoint[1]);
  // An extreme distance can overflow to infinity or underflow to zero; such a factor is not
  // applied, but the stored point still advances.
  if (factor > 0 && std::isfinite(factor))
    renderer->Zoom(factor, m_ZoomCenter);
  m_LastDisplayPoint = now;
  renderer->RequestUpdate();
}
