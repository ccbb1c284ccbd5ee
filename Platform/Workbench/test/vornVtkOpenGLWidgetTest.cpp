// The Qt-VTK widget: under a display its framebuffer shows what VTK drew;
// offscreen (no OpenGL widgets) it stays undrawn and harmless.
#include "QvornVtkOpenGLWidget.h"
#include "vornViewTestHarness.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkConeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(VtkOpenGLWidget, DrawsVtkIntoItsFramebuffer)
{
  // Under a display the widget gets a real context.
  if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  vorn::ViewTestHarness::EnsureApplication();
  QvornVtkOpenGLWidget widget;
  vtkNew<vtkRenderer> renderer;
  renderer->SetBackground(0, 0, 1);
  vtkNew<vtkConeSource> cone;
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(cone->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 0, 0);
  actor->GetProperty()->LightingOff();
  renderer->AddActor(actor);
  widget.GetRenderWindow()->AddRenderer(renderer);

  int events = 0;
  widget.SetEventHandler([&events](QEvent *) { return ++events, true; });
  widget.resize(200, 160);
  if (QvornVtkOpenGLWidget::IsOpenGLAvailable())
  {
    widget.show();
    QTest::qWait(50);
  }
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&widget, &wheel);
  EXPECT_EQ(1, events);

  if (!widget.IsInitialized())
  {
    // No OpenGL widgets on this platform: nothing drawn, nothing broken.
    if (std::getenv("VORN_REQUIRE_RENDERING") != nullptr)
      FAIL() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
    GTEST_SKIP() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
  }
  const QImage image = widget.grabFramebuffer();
  ASSERT_FALSE(image.isNull());
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  const QColor corner = image.pixelColor(2, 2);
  EXPECT_GT(centre.red(), 200) << "the cone";
  EXPECT_LT(centre.blue(), 50);
  EXPECT_GT(corner.blue(), 200) << "the background";
  EXPECT_LT(corner.red(), 50);
}
