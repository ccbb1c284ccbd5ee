// The Qt-VTK widget: under a display its framebuffer shows what VTK drew;
// offscreen (no OpenGL widgets) it stays undrawn and harmless.
#include "QvornVtkOpenGLWidget.h"
#include "QvornRenderWindowPart.h"
#include "QvornWorkbenchWindow.h"
#include "vornViewTestHarness.h"

#include "vornBaseRenderer.h"
#include "vornImageCast.h"
#include "vornSliceNavigationController.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <itkImage.h>
#include <itkImageRegionIterator.h>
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
  // Qt reads the platform variable when the application object is created, so it has to be set
  // before this call. A value chosen by the caller is left alone.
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
  // Without lighting the cone keeps its pure red at every angle; shading could darken it below the
  // threshold tested at the end.
  actor->GetProperty()->LightingOff();
  renderer->AddActor(actor);
  // No camera is set up, so VTK creates one that frames the cone. That puts the cone at the centre
  // of the picture and leaves the corners to the blue background.
  widget.GetRenderWindow()->AddRenderer(renderer);

  int events = 0;
  // The comma expression counts the event and returns true. Counting starts before the widget is
  // resized and shown, so the expected total of 1 also means that neither of these reaches the
  // handler.
  widget.SetEventHandler([&events](QEvent *) { return ++events, true; });
  widget.resize(200, 160);
  if (QvornVtkOpenGLWidget::IsOpenGLAvailable())
  {
    widget.show();
    QTest::qWait(50);
  }
  // An angle delta of 120 is one notch of an ordinary mouse wheel. sendEvent delivers it directly,
  // so the count can be checked at once, even when the widget was never shown.
  QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&widget, &wheel);
  EXPECT_EQ(1, events);

  // A missing context normally skips the rest, but setting VORN_REQUIRE_RENDERING turns the skip
  // into a failure, so a machine meant to render cannot pass unnoticed without drawing.
  if (!widget.IsInitialized())
  {
    // No OpenGL widgets on this platform: nothing drawn, nothing broken.
    if (std::getenv("VORN_REQUIRE_RENDERING") != nullptr)
      FAIL() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
    GTEST_SKIP() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
  }
  const QImage image = widget.grabFramebuffer();
  ASSERT_FALSE(image.isNull());
  // The position comes from the image's own size, because on a high-DPI screen the framebuffer can
  // be larger than 200 x 160.
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  const QColor corner = image.pixelColor(2, 2);
  EXPECT_GT(centre.red(), 200) << "the cone";
  EXPECT_LT(centre.blue(), 50);
  EXPECT_GT(corner.blue(), 200) << "the background";
  EXPECT_LT(corner.red(), 50);
}

TEST(WorkbenchRenderWindows, AnImageShowsInTheAxialWindow)
{
  if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  vorn::ViewTestHarness::EnsureApplication();
  QvornWorkbenchWindow window;
  QvornRenderWindowPart *part = window.GetRenderWindowPart();
  EXPECT_EQ((QStringList{"axial", "sagittal", "coronal", "3d"}), part->GetRenderWindowIds());
  EXPECT_EQ("stdmulti.widget0", part->GetRenderWindow("axial")->GetRenderer()->GetName());
  EXPECT_EQ("stdmulti.widget3", part->GetRenderWindow("3d")->GetRenderer()->GetName());

  // A 20 x 20 x 10 ramp along x.
  using ItkImage = itk::Image<float, 3>;
  auto itkImage = ItkImage::New();
  itkImage->SetRegions(ItkImage::SizeType{{20, 20, 10}});
  itkImage->Allocate();
  // Each voxel holds its x index, so the values run from 0 to 19.
  for (itk::ImageRegionIterator<ItkImage> it(itkImage, itkImage->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    it.Set(static_cast<float>(it.GetIndex()[0]));
  vorn::Image::Pointer image;
  vorn::CastToVornImage(itkImage.GetPointer(), image);
  auto node = vorn::DataNode::New();
  node->SetData(image);
  node->SetName("ramp");
  window.GetDataStorage()->Add(node);
  part->Fit();

  // The data part works without drawing: planes through the crosshair at the image centre.
  const vorn::Point3D centre = part->GetSelectedPosition();
  // With ITK's default origin and unit spacing the centre is (0 + 19) / 2 = 9.5 along x and (0 +
  // 9) / 2 = 4.5 along z. The tolerance of 0.6 also accepts a position snapped to a neighbouring
  // voxel centre, such as 9 or 10.
  EXPECT_NEAR(9.5, centre[0], 0.6);
  EXPECT_NEAR(4.5, centre[2], 0.6);
  ASSERT_NE(nullptr, part->GetRenderWindow("axial")->GetSliceNavigationController()->GetCurrentPlaneGeometry());

  // The skip comes this late so that the checks above also run without a display.
  if (!QvornVtkOpenGLWidget::IsOpenGLAvailable())
  {
    if (std::getenv("VORN_REQUIRE_RENDERING") != nullptr)
      FAIL() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
  }
  window.resize(800, 700);
  window.show();
  QTest::qWait(100);
  part->RequestUpdate(0);
  // Alternates between executing requests and running the event loop, about 300 ms in all, so that
  // follow-up requests and paint events get their turn before the picture is taken.
  for (int i = 0; i < 10; ++i)
  {
    part->ExecutePendingRequests();
    QTest::qWait(30);
  }
  const QImage axial = part->GetWidget("axial")->grabFramebuffer();
  ASSERT_FALSE(axial.isNull());
  int lit = 0;
  for (int y = 0; y < axial.height(); ++y)
    for (int x = 0; x < axial.width(); ++x)
      if (qGray(axial.pixel(x, y)) > 10)
        ++lit;
  // More than a twentieth of the pixels must be brighter than grey 10. In a 400 x 300 widget that
  // means over 6000 of 120000, more than a few stray lines or a small label would light.
  EXPECT_GT(lit, axial.width() * axial.height() / 20) << "the image slice";
}
