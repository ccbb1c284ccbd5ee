#include "QvornVtkOpenGLWidget.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkRendererCollection.h>


QvornVtkOpenGLWidget::QvornVtkOpenGLWidget(QWidget *parent)
  : QOpenGLWidget(parent), m_RenderWindow(vtkGenericOpenGLRenderWindow::New())
{
  this->setFocusPolicy(Qt::StrongFocus);
  this->setMouseTracking(true);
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
    this->makeCurrent();
    m_RenderWindow->Finalize();
    this->doneCurrent();
  }
  m_RenderWindow->RemoveAllObservers();
  m_RenderWindow->SetReadyForRendering(false);
  m_RenderWindow->Delete();
}

bool QvornVtkOpenGLWidget::IsOpenGLAvailable()
{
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
  // VTK finished a frame outside paintGL (a Render call of its own): show it.
  if (m_Initialized)
    this->update();
}

void QvornVtkOpenGLWidget::initializeGL()
{
  m_RenderWindow->SetReadyForRendering(true);
  m_RenderWindow->SetIsCurrent(true);
  m_RenderWindow->OpenGLInitContext();
  m_Initialized = true;
  const qreal ratio = this->devicePixelRatioF();
  m_RenderWindow->SetSize(static_cast<int>(this->width() * ratio), static_cast<int>(this->height() * ratio));
}

void QvornVtkOpenGLWidget::resizeGL(int width, int height)
{
  const qreal ratio = this->devicePixelRatioF();
  m_RenderWindow->SetSize(static_cast<int>(width * ratio), static_cast<int>(height * ratio));
}

void QvornVtkOpenGLWidget::paintGL()
{
  if (!m_Initialized)
    return;
  vtkOpenGLState *state = m_RenderWindow->GetState();
  state->Reset();
  state->Push();
  state->vtkglDepthFunc(GL_LEQUAL);
  m_RenderWindow->Render();

  // Into the widget's framebuffer, colour attachment 0.
  state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, this->defaultFramebufferObject());
  state->vtkglDrawBuffer(GL_COLOR_ATTACHMENT0);
  int size[2] = {0, 0};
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
      if (m_EventHandler && m_EventHandler(event))
      {
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return QOpenGLWidget::event(event);
}
