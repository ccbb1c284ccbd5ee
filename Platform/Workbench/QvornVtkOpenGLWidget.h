#ifndef QvornVtkOpenGLWidget_h
#define QvornVtkOpenGLWidget_h

#include <QOpenGLWidget>

#include "vornInteractionPositionEvent.h"

#include <functional>

class vtkGenericOpenGLRenderWindow;
class vtkObject;


/** Draws a VTK render window inside Qt 6: a QOpenGLWidget whose context
 *  VTK renders into (VTK's own Qt integration is built for Qt 5 here).
 *
 *  VTK renders into its own framebuffer (frame blit mode NoBlit); paintGL
 *  then blits that into the widget's framebuffer. VTK makes the context
 *  current through the context itself, never through
 *  QOpenGLWidget::makeCurrent, which would also rebind Qt's framebuffer
 *  behind VTK's state cache. Where Qt cannot create the widget's context
 *  (the offscreen platform), nothing is drawn and everything else works.
 *
 *  Qt's mouse, wheel and key events become interaction events for the
 *  dispatcher of the renderer set with SetRenderer (display points in
 *  pixels from the bottom left); the event handler, when one is set, sees
 *  each of them afterwards. */
class QvornVtkOpenGLWidget : public QOpenGLWidget
{
  Q_OBJECT

public:
  explicit QvornVtkOpenGLWidget(QWidget *parent = nullptr);
  ~QvornVtkOpenGLWidget() override;

  vtkGenericOpenGLRenderWindow *GetRenderWindow() const { return m_RenderWindow; }
  /** Whether this platform gives OpenGL contexts at all. Where it does not
   *  (offscreen), Qt cannot show the widget in a window: keep it hidden. */
  static bool IsOpenGLAvailable();
  /** Whether initializeGL ran (a context exists and VTK may draw). */
  bool IsInitialized() const { return m_Initialized; }

  /** The renderer whose dispatcher gets this widget's input; the caller
   *  keeps it alive while set (nullptr: no dispatching). */
  void SetRenderer(vorn::BaseRenderer *renderer);
  vorn::BaseRenderer *GetRenderer() const { return m_Renderer; }
  /** A widget position as display point: the centre of the device pixel
   *  under it, in device pixels from the bottom left (the renderer's display
   *  frame, BaseRenderer::DisplayToWorld). */
  vorn::InteractionPositionEvent::Point2D ToDisplayPoint(const QPointF &position) const;

  /** Sees each input event after the dispatcher; returns whether it used the event. */
  void SetEventHandler(std::function<bool(QEvent *)> handler) { m_EventHandler = std::move(handler); }

protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  bool event(QEvent *event) override;

private:
  void MakeCurrent();
  void IsCurrent(vtkObject *, unsigned long, void *callData);
  void Frame();
  bool Dispatch(QEvent *event);

  vtkGenericOpenGLRenderWindow *m_RenderWindow;
  bool m_Initialized = false;
  bool m_Painting = false;
  std::function<bool(QEvent *)> m_EventHandler;
  vorn::BaseRenderer *m_Renderer = nullptr;
};

#endif
