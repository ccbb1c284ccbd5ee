// Placing and editing planar figures with events made by the position-event
// factory in an axial window.
#include "vornBaseRenderer.h"
#include "vornDataNode.h"
#include "vornDispatcher.h"
#include "vornImage.h"
#include "vornPlanarCircle.h"
#include "vornPlanarEllipse.h"
#include "vornPlanarFigureEvents.h"
#include "vornPlanarFigureInteractor.h"
#include "vornPlanarPolygon.h"
#include "vornPositionEventFactory.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornLevelWindowProperty.h"
#include "vornStandaloneDataStorage.h"
#include "vornTestGrabWindow.h"
#include "vornTestRequireRendering.h"

#include <itkCommand.h>
#include <itkImage.h>

#include <vtkImageData.h>
#include <vtkPNGWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
  using C = vorn::InteractionEventConst;
  using Point2D = vorn::InteractionPositionEvent::Point2D;
  using Factory = vorn::PositionEventFactory;

  Point2D Display(double x, double y)
  {
    Point2D p;
    p[0] = x;
    p[1] = y;
    return p;
  }

  // Gives each test its own window and storage, and a count of the end events sent by figures that
  // were added with AddFigure.
  class PlanarFigureInteraction : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // A 40 mm cube of 1 mm voxels sliced axially.
      auto image = vorn::Image::New();
      const unsigned int size[3] = {40, 40, 40};
      image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
      storage = vorn::StandaloneDataStorage::New().GetPointer();
      window = vorn::RenderWindow::New(nullptr, "planar figure axial");
      window->SetSize(200, 200);
      renderer = window->GetRenderer();
      renderer->SetDataStorage(storage);
      window->GetSliceNavigationController()->SetDefaultViewDirection(vorn::AnatomicalPlane::Axial);
      // The image only lends its geometry to the views. It is not put into the storage, so a test
      // starts with an empty window.
      vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
      renderer->PrepareRender();
      // CanPlace refuses a press in a window without a plane. A failure here also keeps the test
      // body from running.
      ASSERT_NE(renderer->GetCurrentWorldPlaneGeometry(), nullptr);
    }

    // Sets the figure on the node before the interactor is bound to it, and counts end events from
    // here on. The interactor's pointer is not kept, so the tests rely on its binding to the node.
    vorn::DataNode::Pointer AddFigure(vorn::PlanarFigure *figure, bool editable = true)
    {
      auto node = vorn::DataNode::New();
      node->SetData(figure);
      node->SetBoolProperty("planarfigure.iseditable", editable);
      EXPECT_TRUE(vorn::PlanarFigureInteractor::CreateFor(node));
      storage->Add(node);
      auto command = itk::SimpleMemberCommand<PlanarFigureInteraction>::New();
      command->SetCallbackFunction(this, &PlanarFigureInteraction::Ended);
      figure->AddObserver(vorn::EndInteractionPlanarFigureEvent(), command);
      return node;
    }

    // Goes up once for a finished placement and once for each edit that changed the figure.
    void Ended() { ++ended; }

    // Sends one event of the given kind through the window's dispatcher. The result is read by the
    // tests as whether the figure took the event. The left button is passed for moves and releases
    // too.
    template <class TEvent>
    bool Send(double x, double y, int buttons = C::LeftMouseButton)
    {
      auto event = Factory::Create<TEvent>(renderer, Display(x, y), buttons, C::NoKey);
      return renderer->GetDispatcher()->ProcessEvent(event);
    }

    // Uses the same factory as Send, so expected and actual points go through the same
    // display-to-world conversion and may differ by rounding only, hence the 1e-9 limits.
    vorn::Point3D WorldAt(double x, double y) { return Factory::GetWorldPosition(renderer, Display(x, y)); }

    vorn::DataStorage::Pointer storage;
    vorn::RenderWindow::Pointer window;
    vorn::BaseRenderer *renderer = nullptr;
    int ended = 0;
  };
} // namespace

TEST_F(PlanarFigureInteraction, PressDragReleasePlacesACircleOnTheWindowsPlane)
{
  auto circle = vorn::PlanarCircle::New();
  AddFigure(circle);
  EXPECT_FALSE(circle->IsPlaced());
  EXPECT_TRUE(Send<vorn::MousePressEvent>(100, 100));
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(110, 100));
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(120, 110));
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(120, 110));
  // The press already adds both points, centre and rim, at one spot; the moves and the release
  // only shift the second.
  ASSERT_EQ(circle->GetNumberOfControlPoints(), 2u);
  EXPECT_EQ(ended, 1);
  const vorn::PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
  // The figure keeps a clone of the window's plane, so the origin of the window's plane must lie
  // in it.
  EXPECT_NEAR(circle->GetPlaneGeometry()->SignedDistance(plane->GetOrigin()), 0, 1e-9);
  EXPECT_LT(circle->GetWorldControlPoint(0).EuclideanDistanceTo(WorldAt(100, 100)), 1e-9);
  EXPECT_LT(circle->GetWorldControlPoint(1).EuclideanDistanceTo(WorldAt(120, 110)), 1e-9);
  EXPECT_NEAR(plane->SignedDistance(circle->GetWorldControlPoint(1)), 0, 1e-9);

  // A placed figure takes no new placement: the next press is not its own.
  const vorn::Point3D centre = circle->GetWorldControlPoint(0);
  // (10, 10) is about 127 pixels from the centre while the radius is about 22, so the press hits
  // neither a control point nor the inside, and a placed figure fails CanPlace.
  EXPECT_FALSE(Send<vorn::MousePressEvent>(10, 10));
  EXPECT_EQ(circle->GetWorldControlPoint(0), centre);
}

TEST_F(PlanarFigureInteraction, PressesAndADoubleClickGiveAClosedPolygon)
{
  auto polygon = vorn::PlanarPolygon::New();
  AddFigure(polygon);
  // Display positions in the order of the presses; the first places the figure, the others each
  // add a corner.
  const double corners[4][2] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
  for (const auto &corner : corners)
  {
    EXPECT_TRUE(Send<vorn::MousePressEvent>(corner[0], corner[1]));
    EXPECT_FALSE(polygon->IsClosed());
    Send<vorn::MouseReleaseEvent>(corner[0], corner[1]);
  }
  EXPECT_EQ(ended, 0);
  // The double click falls on the last corner and must only close the outline: the count below
  // stays at 4.
  EXPECT_TRUE(Send<vorn::MouseDoubleClickEvent>(50, 150));
  EXPECT_TRUE(polygon->IsClosed());
  ASSERT_EQ(polygon->GetNumberOfControlPoints(), 4u);
  for (unsigned int i = 0; i < 4; ++i)
    EXPECT_LT(polygon->GetWorldControlPoint(i).EuclideanDistanceTo(WorldAt(corners[i][0], corners[i][1])), 1e-9);
  // One end event for the whole polygon, none for the single corners.
  EXPECT_EQ(ended, 1);
}

TEST_F(PlanarFigureInteraction, DraggingAControlPointOfAnEditableFigureMovesIt)
{
  auto circle = vorn::PlanarCircle::New();
  auto node = AddFigure(circle);
  Send<vorn::MousePressEvent>(100, 100);
  // No move comes before this release, so the release itself has to set the rim, 30 pixels from
  // the centre.
  Send<vorn::MouseReleaseEvent>(130, 100);
  ASSERT_EQ(ended, 1);

  // Drag the rim point outwards.
  EXPECT_TRUE(Send<vorn::MousePressEvent>(130, 100));
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(140, 100));
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(140, 100));
  EXPECT_EQ(ended, 2);
  // Point 1 is the rim and follows the pointer; point 0, the centre, must stay where it was.
  EXPECT_LT(circle->GetWorldControlPoint(1).EuclideanDistanceTo(WorldAt(140, 100)), 1e-9);
  EXPECT_LT(circle->GetWorldControlPoint(0).EuclideanDistanceTo(WorldAt(100, 100)), 1e-9);

  // Dragging the inside moves the whole circle.
  EXPECT_TRUE(Send<vorn::MousePressEvent>(110, 105));
  // The press at (110, 105) is about 11 pixels from the centre: beyond the 5 pixel pick distance,
  // yet within the radius of 40. So it takes the whole circle, and 10 pixels of drag bring the
  // centre to (110, 100).
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(120, 105));
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(120, 105));
  EXPECT_EQ(ended, 3);
  EXPECT_LT(circle->GetWorldControlPoint(0).EuclideanDistanceTo(WorldAt(110, 100)), 1e-9);

  // A click without a move ends nothing; a locked figure does not move.
  EXPECT_TRUE(Send<vorn::MousePressEvent>(110, 100));
  // This press hits the centre point, but without a move nothing is marked as changed and the
  // count stays at 3.
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(110, 100));
  EXPECT_EQ(ended, 3);
  // The property is read when a press is checked, so locking works on a figure that already has
  // its interactor.
  node->SetBoolProperty("planarfigure.iseditable", false);
  EXPECT_FALSE(Send<vorn::MousePressEvent>(110, 100));
}

TEST_F(PlanarFigureInteraction, AnEllipseIsPlacedAsACircleAndPickedByItsInside)
{
  auto ellipse = vorn::PlanarEllipse::New();
  AddFigure(ellipse);
  EXPECT_TRUE(Send<vorn::MousePressEvent>(100, 100));
  // Centre, two half-axis ends and the twist reference all exist from the press on.
  ASSERT_EQ(ellipse->GetNumberOfControlPoints(), 4u);
  EXPECT_EQ(ellipse->GetControlPoint(1), ellipse->GetControlPoint(0)); // no size before the drag
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(110, 100));
  // The release lies further out than the last move, so the checks below show that the release
  // sets the final size.
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(120, 100));
  EXPECT_EQ(ended, 1);

  // Centre at the press, first half axis at the release, the second as long at right angles.
  const auto c = ellipse->GetControlPoint(0);
  const auto a = ellipse->GetControlPoint(1);
  const auto b = ellipse->GetControlPoint(2);
  const auto t = ellipse->GetControlPoint(3);
  EXPECT_LT(ellipse->GetWorldControlPoint(0).EuclideanDistanceTo(WorldAt(100, 100)), 1e-9);
  EXPECT_LT(ellipse->GetWorldControlPoint(1).EuclideanDistanceTo(WorldAt(120, 100)), 1e-9);
  const double r = a.EuclideanDistanceTo(c);
  EXPECT_GT(r, 0);
  EXPECT_NEAR(r, b.EuclideanDistanceTo(c), 1e-9);
  // A dot product of zero: the half axes are at right angles.
  EXPECT_NEAR(0, (a[0] - c[0]) * (b[0] - c[0]) + (a[1] - c[1]) * (b[1] - c[1]), 1e-9);
  // The twist reference keeps its offset of (1, 0) from the centre; drawing the rim does not touch
  // it.
  EXPECT_NEAR(1, t[0] - c[0], 1e-12);
  EXPECT_NEAR(0, t[1] - c[1], 1e-12);

  // A press inside (off the control points) picks it: select, then start; a drag moves all four points.
  std::vector<std::string> events;
  auto record = itk::CStyleCommand::New();
  record->SetClientData(&events);
  record->SetCallback([](itk::Object *, const itk::EventObject &e, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(e.GetEventName());
  });
  // Observing the base event also catches the events derived from it. The observer is added after
  // the placement, so the list starts with the pick.
  ellipse->AddObserver(vorn::PlanarFigureEvent(), record);
  const vorn::Point3D inside = WorldAt(108, 110);
  EXPECT_TRUE(Send<vorn::MousePressEvent>(108, 110));
  // The press at (108, 110) is 8 and 10 pixels off the centre with half axes of 20, which gives
  // 0.4² + 0.5² = 0.41, inside the ellipse, and it is more than 5 pixels from the centre and the
  // rim points.
  EXPECT_TRUE(Send<vorn::MouseMoveEvent>(118, 110));
  EXPECT_TRUE(Send<vorn::MouseReleaseEvent>(118, 110));
  // A lower bound only, since the moves may add events between the first two and the last.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ("SelectPlanarFigureEvent", events[0]);
  EXPECT_EQ("StartInteractionPlanarFigureEvent", events[1]);
  EXPECT_EQ("EndInteractionPlanarFigureEvent", events.back());
  // The drag as a world vector; the centre must have moved by exactly this much.
  const vorn::Vector3D shift = WorldAt(118, 110) - inside;
  EXPECT_LT(ellipse->GetWorldControlPoint(0).EuclideanDistanceTo(WorldAt(100, 100) + shift), 1e-9);
  EXPECT_LT(ellipse->GetWorldControlPoint(3).EuclideanDistanceTo(ellipse->GetWorldControlPoint(0)) - 1, 1e-9);
  // The half axis keeps its length r, so the drag moved the ellipse without resizing it.
  EXPECT_NEAR(r, ellipse->GetControlPoint(1).EuclideanDistanceTo(ellipse->GetControlPoint(0)), 1e-9);

  // Outside the rim (but inside its bounding square) nothing is picked.
  events.clear();
  // The drag left the centre at (110, 100), so this press at (132, 117) is about 28 pixels away,
  // beyond the radius of 20.
  EXPECT_FALSE(Send<vorn::MousePressEvent>(100 + 15 + 17, 100 + 17));
  EXPECT_TRUE(events.empty());
}

// A figure is drawn over the data, inside a dark rim: on a white image its
// outline shows; selected, it is drawn thicker.
TEST_F(PlanarFigureInteraction, OutlinesShowOverAWhiteImageAndASelectedOneIsThicker)
{
  std::string detail;
  // The checks read rendered pixels, so the test is skipped where the window cannot draw with
  // OpenGL.
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  auto white = vorn::Image::New();
  const unsigned int size[3] = {40, 40, 40};
  white->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
  std::vector<float> voxels(40 * 40 * 40, 100.0f);
  white->SetVolume(voxels.data());
  auto image = vorn::DataNode::New();
  image->SetData(white);
  vorn::LevelWindow levelWindow;
  // Every voxel is 100, above the upper bound of 50, so the whole slice is shown white.
  levelWindow.SetWindowBounds(0.0, 50.0);
  image->SetProperty("levelwindow", vorn::LevelWindowProperty::New(levelWindow));
  storage->Add(image);

  auto circle = vorn::PlanarCircle::New();
  vorn::DataNode::Pointer node = AddFigure(circle);
  Send<vorn::MousePressEvent>(100, 100);
  Send<vorn::MouseMoveEvent>(130, 100);
  Send<vorn::MouseReleaseEvent>(130, 100);
  ASSERT_TRUE(circle->IsPlaced());

  // Pixels that differ from the white image along a horizontal line through
  // the centre: the outline crosses it near x 70 and 130, the centre's
  // control point is at 100.
  int shot = 0;
  // Renders, grabs the window and scans row 100. Returns the columns that are not white and the
  // number of dark ones.
  auto marked = [this, &shot]()
  {
    // Draws at once, so that the grab shows the selection state just set and not an earlier frame.
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    const vtkSmartPointer<vtkImageData> picture = vorn::test::GrabWindow(window->GetVtkRenderWindow());
    // With the variable set, each call also saves its picture; the counter keeps the second shot
    // from overwriting the first.
    if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
    {
      auto writer = vtkSmartPointer<vtkPNGWriter>::New();
      writer->SetInputData(picture);
      writer->SetFileName((std::string(folder) + "/figure-over-white-" + std::to_string(++shot) + ".png").c_str());
      writer->Write();
    }
    std::vector<int> columns;
    int dark = 0;
    for (int x = 0; x < 200; ++x)
    {
      const auto *pixel = static_cast<unsigned char *>(picture->GetScalarPointer(x, 100, 0));
      // One channel below 250 is enough, so a coloured line counts while almost white pixels pass
      // as background.
      if (pixel[0] < 250 || pixel[1] < 250 || pixel[2] < 250)
        columns.push_back(x);
      if (pixel[0] < 60)
        ++dark;
    }
    return std::make_pair(columns, dark);
  };
  // The width of what is drawn where the outline crosses the row at x 70.
  auto widthAt70 = [](const std::vector<int> &columns)
  {
    // Start values outside the row: with no column near 70 the result is -1001, less than any real
    // width. Columns 68 to 72 give 4, the distance between the ends and not the pixel count.
    int low = 1000, high = -1;
    for (int x : columns)
      if (std::abs(x - 70) <= 8)
        low = std::min(low, x), high = std::max(high, x);
    return high - low;
  };
  // Set explicitly, so the first shot shows an unselected figure whatever the placement did to the
  // node.
  node->SetSelected(false);
  const auto [plain, plainDark] = marked();
  ASSERT_FALSE(plain.empty()) << "the outline is seen over the white image";
  EXPECT_NEAR(plain.front(), 70, 4);
  EXPECT_NEAR(plain.back(), 130, 4);
  // The row crosses the outline twice, and each crossing has a rim on both sides: at least 2 x 2 =
  // 4 dark pixels.
  EXPECT_GE(plainDark, 4) << "a dark rim on each side of the line";
  // Marks may lie only near the two crossings and the centre point; a filled circle would fail
  // here.
  for (int x : plain)
    EXPECT_TRUE(std::abs(x - 70) <= 5 || std::abs(x - 100) <= 5 || std::abs(x - 130) <= 5) << "off the figure: " << x;
  node->SetSelected(true);
  // Calling marked again renders a second picture, now with the node selected.
  EXPECT_GT(widthAt70(marked().first), widthAt70(plain)) << "a selected figure is drawn thicker";
}
