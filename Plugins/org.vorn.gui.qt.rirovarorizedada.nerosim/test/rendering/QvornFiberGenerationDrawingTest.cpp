// The fiber generator view as a user drives it with the mouse: an image
// selected, the circle button pressed, two ellipses placed by press, drag and
// release in an axial window; the bundle's fibers follow each placement and
// each drag (real-time fibers on).
#include "QvornAbstractView.h"
#include "vornViewTestHarness.h"

#include "vornBaseRenderer.h"
#include "vornDispatcher.h"
#include "vornFiberBundle.h"
#include "vornPlanarEllipse.h"
#include "vornPositionEventFactory.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornViewFixtures.h"

#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace
{
  using C = vorn::InteractionEventConst;
  using Point2D = vorn::InteractionPositionEvent::Point2D;

  // Display positions are pixels of the render window, here 200 x 200, with the first component
  // horizontal.
  Point2D Display(double x, double y)
  {
    Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }
} // namespace

TEST(FiberGenerationDrawing, EllipsesPlacedWithTheMouseCarryTheFibers)
{
  vorn::ViewTestHarness harness(false);
  ASSERT_GE(harness.LoadPlugins(), 1);
  QvornAbstractView *view = harness.CreateView("QvornFiberGenerationView");
  ASSERT_NE(nullptr, view);
  QWidget *form = harness.GetViewWidget(view);
  // Sets how many fibers the generated bundle should have; the two checks for 40u further down
  // depend on this number and must change with it.
  form->findChild<QSpinBox *>("m_FiberDensityBox")->setValue(40);

  // A 40 mm cube of 1 mm voxels sliced axially in a 200 x 200 window.
  vorn::Image::Pointer image = vorn::ViewFixtures::Scalars({40, 40, 40});
  auto imageNode = harness.AddNode(image, "image");
  auto window = vorn::RenderWindow::New(nullptr, "fiber generator axial");
  window->SetSize(200, 200);
  vorn::BaseRenderer *renderer = window->GetRenderer();
  renderer->SetDataStorage(harness.GetDataStorage());
  window->GetSliceNavigationController()->SetDefaultViewDirection(vorn::AnatomicalPlane::Axial);
  // The views are fitted to the image before any event is sent, because display pixels only map to
  // places in the image once the renderer has its geometry.
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  renderer->PrepareRender();
  const auto send = [&](auto event) { return renderer->GetDispatcher()->ProcessEvent(event); };
  // One placement is press, move with the button held, release. The pointer travels along x alone,
  // so the circle's radius in pixels is rimX - x: 20 for the first ellipse below (60 to 80) and 15
  // for the second (140 to 155). A failed expectation means the dispatcher returned false for that
  // event.
  const auto place = [&](double x, double y, double rimX) {
    EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MousePressEvent>(renderer, Display(x, y),
                                                                                C::LeftMouseButton, C::NoKey)));
    EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MouseMoveEvent>(renderer, Display(rimX, y),
                                                                               C::LeftMouseButton, C::NoKey)));
    EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MouseReleaseEvent>(renderer, Display(rimX, y),
                                                                                  C::LeftMouseButton, C::NoKey)));
  };

  harness.Select({imageNode});
  auto *circle = form->findChild<QPushButton *>("m_CircleButton");
  // With just the image selected, the click is expected to create the bundle node itself, as the
  // image's single child; the ellipses then go below that bundle.
  circle->click();
  auto children = harness.GetDataStorage()->GetDerivations(imageNode);
  ASSERT_EQ(1u, children->Size());
  vorn::DataNode::Pointer bundleNode = children->GetElement(0);
  place(60, 100, 80);
  auto fiducials = harness.GetDataStorage()->GetDerivations(bundleNode);
  ASSERT_EQ(1u, fiducials->Size());
  auto *first = dynamic_cast<vorn::PlanarEllipse *>(fiducials->GetElement(0)->GetData());
  ASSERT_EQ(4u, first->GetNumberOfControlPoints());
  // One placed fiducial: an empty tractogram.
  EXPECT_EQ(0u, dynamic_cast<vorn::FiberBundle *>(bundleNode->GetData())->GetNumFibers());

  // The button is pressed again for the second ellipse without a new selection, and the ellipse
  // must join the same bundle.
  circle->click();
  place(140, 100, 155);
  ASSERT_EQ(2u, harness.GetDataStorage()->GetDerivations(bundleNode)->Size());
  auto *fibers = dynamic_cast<vorn::FiberBundle *>(bundleNode->GetData());
  ASSERT_EQ(40u, fibers->GetNumFibers());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());

  // Dragging the first ellipse by its inside regenerates the fibers from its new place.
  const vorn::Point3D before = first->GetWorldControlPoint(0);
  // The point (66, 108) lies 6 and 8 pixels from the first centre (60, 100), so 10 pixels away and
  // inside the 20 pixel radius, clear of the rim. The drag then moves 20 pixels in y.
  EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MousePressEvent>(renderer, Display(66, 108),
                                                                              C::LeftMouseButton, C::NoKey)));
  EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MouseMoveEvent>(renderer, Display(66, 128),
                                                                             C::LeftMouseButton, C::NoKey)));
  EXPECT_TRUE(send(vorn::PositionEventFactory::Create<vorn::MouseReleaseEvent>(renderer, Display(66, 128),
                                                                                C::LeftMouseButton, C::NoKey)));
  EXPECT_GT(first->GetWorldControlPoint(0).EuclideanDistanceTo(before), 1.0);
  EXPECT_TRUE(harness.GetDataStorage()->GetDerivations(bundleNode)->GetElement(0)->IsSelected());
  // The drag must put a new bundle object into the node, so the old pointer serves for comparison
  // alone and the count is read through a fresh cast.
  EXPECT_NE(fibers, dynamic_cast<vorn::FiberBundle *>(bundleNode->GetData()));
  EXPECT_EQ(40u, dynamic_cast<vorn::FiberBundle *>(bundleNode->GetData())->GetNumFibers());
}
