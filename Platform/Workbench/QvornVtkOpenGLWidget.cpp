/*
 * Lets VTK render with the OpenGL context of a Qt widget and feeds Qt input to a renderer's
 * dispatcher. VTK asks for the context and reports finished frames through observers set in the
 * constructor; initializeGL marks the window ready, and until then paintGL draws nothing. Each
 * paintGL renders into VTK's framebuffer and copies the result into the widget's. Input takes
 * another path: event() offers it to Dispatch, which builds interaction events in device pixels,
 * and then to the optional handler.
 */
#include "QvornVtkOpenGLWidget.h"

#include "vornBaseRenderer.h"
#include "vornDispatcher.h"
#include "vornInteractionKeyEvent.h"
#include "vornPositionEventFactory.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkRendererCollection.h>


QvornVtkOpenGLWidget::QvornVtkOpenGLWidget(QWidget *parent)
  : QOpenGLWidget(parent), m_RenderWindow(vtkGenericOpenGLRenderWindow::New())
{
  // Key events need the focus, which the widget takes by click or Tab; mouse tracking brings move
  // events while no button is held.
  this->setFocusPolicy(Qt::StrongFocus);
  this->setMouseTracking(true);
  // Qt creates and owns the context, so VTK must not treat it as its own. No blit is wanted from
  // VTK since paintGL does it, and the window stays not ready until initializeGL has a valid
  // context.
  m_RenderWindow->SetOwnContext(false);
  m_RenderWindow->SetFrameBlitModeToNoBlit();
  m_RenderWindow->SetReadyForRendering(false);
  m_RenderWindow->SetMultiSamples(0);

  auto observe = [this](unsigned long event, void (*function)(vtkObject *, unsigned long, void *, void *))
  {
    vtkCallbackCommand *command = vtkCallbackCommand::New();
    command->SetClientData(this);
    command->SetCallback(function);
    m_RenderWindow->AddObserver(event, command);
    // AddObserver holds its own reference, so this drops just the local one and the window keeps
    // the command alive.
    command->Delete();
  };
  observe(vtkCommand::WindowMakeCurrentEvent,
          [](vtkObject *, unsigned long, void *self, void *) { static_cast<QvornVtkOpenGLWidget *>(self)->MakeCurrent(); });
  observe(vtkCommand::WindowIsCurrentEvent,
          [](vtkObject *caller, unsigned long id, void *self, void *callData)
          { static_cast<QvornVtkOpenGLWidget *>(self)->IsCurrent(caller, id, callData); });
  observe(vtkCommand::WindowFrameEvent,
          [](vtkObject *, unsigned long, void *self, void *) { static_cast<QvornVtkOpenGLWidget *>(self)->Frame(); });
}

QvornVtkOpenGLWidget::~QvornVtkOpenGLWidget()
{
  // VTK's graphics resources belong to this widget's context.
  if (m_Initialized && this->context() != nullptr)
  {
    // Finalize releases GL objects, which needs the context current. The observers are still
    // attached here, so VTK can ask for the context while it cleans up.
    this->makeCurrent();
    m_RenderWindow->Finalize();
    this->doneCurrent();
  }
  // The callbacks hold a raw pointer to this widget. Someone else may still hold a reference to
  // the window after Delete, so it must not be able to call back.
  m_RenderWindow->RemoveAllObservers();
  m_RenderWindow->SetReadyForRendering(false);
  m_RenderWindow->Delete();
}

void QvornVtkOpenGLWidget::SetRenderer(vorn::BaseRenderer *renderer)
{
  m_Renderer = renderer;
  // Before initialization there is no need to pass the size on: initializeGL calls resizeGL
  // itself, which reaches the renderer set by then.
  if (m_Renderer != nullptr && m_Initialized)
    this->resizeGL(this->width(), this->height());
}

bool QvornVtkOpenGLWidget::IsOpenGLAvailable()
{
  // Asked again each time: the answer belongs to the application's platform.
  // The offscreen and minimal platforms may give a context (GLX under a
  // display) but no OpenGL widgets: their widgets get no framebuffer.
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal")
    return false;
  // Creating a context is costly, so the probe runs once per process and its result is kept. The
  // platform test above comes first, so those platforms never get as far as the probe.
  static const bool available = []()
  {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

void QvornVtkOpenGLWidget::MakeCurrent()
{
  // The context's own makeCurrent: the widget's would rebind Qt's
  // framebuffer behind VTK's state cache.
  QOpenGLContext *context = this->context();
  if (context != nullptr && context->surface() != nullptr)
    context->makeCurrent(context->surface());
}

void QvornVtkOpenGLWidget::IsCurrent(vtkObject *, unsigned long, void *callData)
{
  QOpenGLContext *context = this->context();
  *static_cast<bool *>(callData) = context != nullptr && QOpenGLContext::currentContext() == context &&
                                   context->surface() == QOpenGLContext::currentContext()->surface();
}

void QvornVtkOpenGLWidget::Frame()
{
  // VTK finished a frame outside paintGL (a Render call of its own): show
  // it. A frame of paintGL's own asks for nothing more, or the widget would
  // paint for ever.
  if (m_Initialized && !m_Painting)
    this->update();
}

void QvornVtkOpenGLWidget::initializeGL()
{
  // m_Initialized stays false here, which turns off painting, the update requests of Frame and the
  // cleanup in the destructor.
  if (this->context() == nullptr || !this->context()->isValid() || !IsOpenGLAvailable())
    return; // nothing VTK could draw into
  m_RenderWindow->SetReadyForRendering(true);
  m_RenderWindow->SetIsCurrent(true);
  m_RenderWindow->OpenGLInitContext();
  m_Initialized = true;
  // Gives the window, and a renderer set earlier, their first size now that VTK may draw.
  this->resizeGL(this->width(), this->height());
}

void QvornVtkOpenGLWidget::resizeGL(int width, int height)
{
  const qreal ratio = this->devicePixelRatioF();
  // Qt passes logical sizes while VTK counts device pixels: a width of 333 at a ratio of 1.5 is
  // 499.5 and becomes 500. ToDisplayPoint rounds the height the same way, so points and renderer
  // agree on the frame.
  const int deviceWidth = static_cast<int>(std::lround(width * ratio));
  const int deviceHeight = static_cast<int>(std::lround(height * ratio));
  m_RenderWindow->SetSize(deviceWidth, deviceHeight);
  if (m_Renderer != nullptr)
    m_Renderer->Resize(deviceWidth, deviceHeight);
}

void QvornVtkOpenGLWidget::paintGL()
{
  if (!m_Initialized)
    return;
  vtkOpenGLState *state = m_RenderWindow->GetState();
  // Qt changes GL state between frames without VTK's knowledge, so the cached state is reset
  // before it is relied on. Push and the Pop at the end keep the changes made here from staying in
  // that cache.
  state->Reset();
  state->Push();
  state->vtkglDepthFunc(GL_LEQUAL);
  // Render fires the frame event, which ends in Frame; the flag keeps it from asking for another
  // paint.
  m_Painting = true;
  m_RenderWindow->Render();
  m_Painting = false;

  // Into the widget's framebuffer, colour attachment 0.
  state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, this->defaultFramebufferObject());
  state->vtkglDrawBuffer(GL_COLOR_ATTACHMENT0);
  int size[2] = {0, 0};
  // The source rectangle is the size the framebuffer really has; without a framebuffer it stays 0
  // by 0.
  if (vtkOpenGLFramebufferObject *framebuffer = m_RenderWindow->GetRenderFramebuffer())
    framebuffer->GetLastSize(size);
  const qreal ratio = this->devicePixelRatioF();
  const int width = static_cast<int>(this->width() * ratio);
  const int height = static_cast<int>(this->height() * ratio);
  m_RenderWindow->BlitDisplayFramebuffer(
    0, 0, 0, size[0], size[1], 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  state->Pop();
}

bool QvornVtkOpenGLWidget::event(QEvent *event)
{
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    {
      // Both calls are made before the results are combined, so the handler sees an event even
      // when the dispatcher used it. If either used it, it is accepted and goes no further;
      // otherwise QOpenGLWidget handles it as usual.
      const bool dispatched = this->Dispatch(event);
      const bool handled = m_EventHandler && m_EventHandler(event);
      if (dispatched || handled)
      {
        event->accept();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QOpenGLWidget::event(event);
}

namespace
{
  // Combines the held buttons, so left and right together give both flags. Other buttons, such as
  // the back button, add nothing and alone give NoButton.
  int Buttons(Qt::MouseButtons buttons)
  {
    int result = vorn::InteractionEventConst::NoButton;
    if (buttons & Qt::LeftButton)
      result |= vorn::InteractionEventConst::LeftMouseButton;
    if (buttons & Qt::RightButton)
      result |= vorn::InteractionEventConst::RightMouseButton;
    if (buttons & Qt::MiddleButton)
      result |= vorn::InteractionEventConst::MiddleMouseButton;
    return result;
  }

  int Modifiers(Qt::KeyboardModifiers modifiers)
  {
    // Shift, Control and Alt are combined in the same way; other modifiers are left out.
    int result = vorn::InteractionEventConst::NoKey;
    if (modifiers & Qt::ShiftModifier)
      result |= vorn::InteractionEventConst::ShiftKey;
    if (modifiers & Qt::ControlModifier)
      result |= vorn::InteractionEventConst::ControlKey;
    if (modifiers & Qt::AltModifier)
      result |= vorn::InteractionEventConst::AltKey;
    return result;
  }
} // namespace

vorn::InteractionPositionEvent::Point2D QvornVtkOpenGLWidget::ToDisplayPoint(const QPointF &position) const
{
  // The centre of the device pixel under the position, counted from the
  // lower-left corner (VTK's display frame; Qt's y runs downwards).
  const qreal ratio = this->devicePixelRatioF();
  vorn::InteractionPositionEvent::Point2D point;
  // At a ratio of 2 and a height of 100, the position (10.7, 10.3) lies in device pixel (21, 20)
  // from the top left. The result is x = 21.5 and y = 200 - 20 - 0.5 = 179.5. The top row gives
  // 199.5 and the bottom row 0.5.
  point[0] = std::floor(position.x() * ratio) + 0.5;
  point[1] = std::lround(this->height() * ratio) - std::floor(position.y() * ratio) - 0.5;
  return point;
}

bool QvornVtkOpenGLWidget::Dispatch(QEvent *event)
{
  // Without a renderer or a dispatcher the event counts as unused, and event() still offers it to
  // the handler.
  vorn::Dispatcher *dispatcher = m_Renderer ? m_Renderer->GetDispatcher() : nullptr;
  if (!dispatcher)
    return false;
  using Factory = vorn::PositionEventFactory;
  auto displayPoint = [this](const QPointF &position) { return this->ToDisplayPoint(position); };
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    {
      auto *mouse = static_cast<QMouseEvent *>(event);
      const Factory::Point2D point = displayPoint(mouse->position());
      const int modifiers = Modifiers(mouse->modifiers());
      // For a move Qt reports no single button, so the held ones are sent. Press, double click and
      // release send the button that caused them; on a release it is no longer among the held
      // ones.
      if (event->type() == QEvent::MouseMove)
        return dispatcher->ProcessEvent(
          Factory::Create<vorn::MouseMoveEvent>(m_Renderer, point, Buttons(mouse->buttons()), modifiers));
      const int button = Buttons(mouse->button());
      if (event->type() == QEvent::MouseButtonPress)
        return dispatcher->ProcessEvent(Factory::Create<vorn::MousePressEvent>(m_Renderer, point, button, modifiers));
      if (event->type() == QEvent::MouseButtonDblClick)
        return dispatcher->ProcessEvent(
          Factory::Create<vorn::MouseDoubleClickEvent>(m_Renderer, point, button, modifiers));
      return dispatcher->ProcessEvent(Factory::Create<vorn::MouseReleaseEvent>(m_Renderer, point, button, modifiers));
    }
    case QEvent::Wheel:
    {
      auto *wheel = static_cast<QWheelEvent *>(event);
      // A purely horizontal scroll has y = 0 and is sent with its x: (120, 0) gives 120, while
      // (30, -120) gives -120.
      const QPoint delta = wheel->angleDelta();
      return dispatcher->ProcessEvent(Factory::CreateWheel(m_Renderer,
                                                           displayPoint(wheel->position()),
                                                           Buttons(wheel->buttons()),
                                                           Modifiers(wheel->modifiers()),
                                                           delta.y() != 0 ? delta.y() : delta.x()));
    }
    case QEvent::KeyPress:
    {
      auto *key = static_cast<QKeyEvent *>(event);
      // Printable text is sent as typed, so "a" and "A" differ. Blank or control text is replaced
      // by the key's name: the space bar gives "Space", and Ctrl+A, whose text is a control
      // character, gives "A". The blank test comes first, so at(0) is never asked of an empty
      // string.
      const QString text = key->text().trimmed().isEmpty() || !key->text().at(0).isPrint()
                             ? QKeySequence(key->key()).toString()
                             : key->text();
      // A key with neither text nor name has nothing to be matched by and is not dispatched.
      if (text.isEmpty())
        return false;
      return dispatcher->ProcessEvent(
        vorn::InteractionKeyEvent::New(m_Renderer, text.toStdString(), Modifiers(key->modifiers())));
    }
    // Key releases end here: the dispatcher does not get them, but the event handler does.
    default:
      return false;
  }
}
