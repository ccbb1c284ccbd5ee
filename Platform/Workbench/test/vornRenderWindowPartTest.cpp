// The host's render windows as a user meets them, under a display: a click
// lands on the voxel under the pointer (before and after a pan and a zoom,
// for any voxel order and an oblique image), the crosshair is drawn there,
// a circle drawn by a drag is centred where the drag began, and the axial
// window shows anterior up and the patient's left on the right.
#include "QvornRenderWindowPart.h"
#include "QvornVtkOpenGLWidget.h"
#include "vornFramingExpectations.h"
#include "vornViewTestHarness.h"

#include "vornBaseRenderer.h"
#include "vornImageCast.h"
#include "vornPlanarCircle.h"
#include "vornPlanarFigureInteractor.h"
#include "vornSliceNavigationController.h"
#include "vornStandaloneDataStorage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <itkImage.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
  using ItkImage = itk::Image<float, 3>;
  using Index = ItkImage::IndexType;

  /** Needs OpenGL widgets (a display): true when the test may go on. */
  bool NeedsDisplay()
  {
    if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "xcb");
    vorn::ViewTestHarness::EnsureApplication();
    return QvornVtkOpenGLWidget::IsOpenGLAvailable();
  }

#define REQUIRE_DISPLAY()                                                                                         \
  if (!NeedsDisplay())                                                                                            \
  {                                                                                                               \
    if (std::getenv("VORN_REQUIRE_RENDERING") != nullptr)                                                         \
      FAIL() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();                        \
    GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();                    \
  }

  /** A 16 x 14 x 12 volume of anisotropic voxels, 0 but for a bright 3 x 3 x 3
   *  blob centred on `blob`. */
  ItkImage::Pointer Marker(const ItkImage::DirectionType &direction, const Index &blob)
  {
    auto image = ItkImage::New();
    image->SetRegions(ItkImage::SizeType{{16, 14, 12}});
    const double spacing[3] = {1.5, 1.0, 2.0};
    image->SetSpacing(spacing);
    const double origin[3] = {-10.0, 7.0, 3.0};
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    image->FillBuffer(0.0f);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          image->SetPixel({{blob[0] + dx, blob[1] + dy, blob[2] + dz}}, 1000.0f);
    return image;
  }

  ItkImage::DirectionType Direction(double a, double b, double c, double d, double e, double f, double g, double h, double i)
  {
    ItkImage::DirectionType m;
    const double values[9] = {a, b, c, d, e, f, g, h, i};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        m(r, k) = values[3 * r + k];
    return m;
  }

  /** Rotation by 25 degrees about z, then 10 degrees about x. */
  ItkImage::DirectionType Oblique()
  {
    const double a = 25.0 * M_PI / 180.0, b = 10.0 * M_PI / 180.0;
    ItkImage::DirectionType z = Direction(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    ItkImage::DirectionType x = Direction(1, 0, 0, 0, std::cos(b), -std::sin(b), 0, std::sin(b), std::cos(b));
    return x * z;
  }

  vorn::Point3D World(const ItkImage *image, const Index &index)
  {
    ItkImage::PointType p;
    image->TransformIndexToPhysicalPoint(index, p);
    vorn::Point3D world;
    for (int i = 0; i < 3; ++i)
      world[i] = p[i];
    return world;
  }

  /** The four render windows showing one image, drawn in a shown window. */
  struct Scene
  {
    vorn::StandaloneDataStorage::Pointer storage = vorn::StandaloneDataStorage::New();
    std::unique_ptr<QvornRenderWindowPart> part;

    explicit Scene(const ItkImage *itkImage)
    {
      vorn::Image::Pointer image;
      vorn::CastToVornImage(itkImage, image);
      auto node = vorn::DataNode::New();
      node->SetData(image);
      node->SetName("marker");
      storage->Add(node);
      part = std::make_unique<QvornRenderWindowPart>(storage);
      part->resize(820, 700);
      part->show();
      QTest::qWait(50);
      part->Fit();
      Draw();
    }

    void Draw()
    {
      part->RequestUpdate(0);
      for (int i = 0; i < 4; ++i)
      {
        QApplication::processEvents();
        part->ExecutePendingRequests();
        QTest::qWait(20);
      }
    }

    QvornVtkOpenGLWidget *Widget(const char *id) const { return part->GetWidget(id); }
    QImage Picture(const char *id) const { return Widget(id)->grabFramebuffer(); }
  };

  /** The centroid of the blob's pixels in a window's picture (device
   *  pixels, from the top left); false when none is seen. */
  bool FindBlob(const QImage &picture, QPointF &centroid)
  {
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
      {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() >= 250 && c.green() >= 250 && c.blue() >= 250)
          sx += x, sy += y, ++n;
      }
    if (n < 4)
      return false;
    centroid = QPointF(sx / n + 0.5, sy / n + 0.5);
    return true;
  }

  /** Where the crosshair line of the colour runs: the mean column (vertical
   *  line) or row (horizontal line) of its pixels; false when absent. */
  bool FindLine(const QImage &picture, const QColor &colour, bool vertical, double &at)
  {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
      {
        const QColor c = picture.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 25 && std::abs(c.green() - colour.green()) < 25 &&
            std::abs(c.blue() - colour.blue()) < 25)
          sum += (vertical ? x : y) + 0.5, ++n;
      }
    if (n < 20)
      return false;
    at = sum / n;
    return true;
  }

  void Send(QWidget *widget, QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons held)
  {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  /** Press, move in steps and release with the button, in logical pixels. */
  void Drag(QWidget *widget, Qt::MouseButton button, const QPointF &from, const QPointF &to)
  {
    Send(widget, QEvent::MouseButtonPress, from, button, button);
    for (int step = 1; step <= 5; ++step)
      Send(widget, QEvent::MouseMove, from + (to - from) * (step / 5.0), Qt::NoButton, button);
    Send(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
  }

  /** Clicks the blob in the axial window; checks that every 2-D window's
   *  slice passes through the blob's voxel and that the crosshair is drawn
   *  on it. */
  void ClickBlobAndCheck(Scene &scene, const vorn::Point3D &target, double halfVoxel, const std::string &when)
  {
    SCOPED_TRACE(when);
    // Move the crosshair away within the axial slice, so that the click has work to do.
    vorn::Point3D away = target;
    away[0] += 5.0;
    away[1] -= 4.0;
    scene.part->SetSelectedPosition(away);
    scene.Draw();
    QvornVtkOpenGLWidget *axial = scene.Widget("axial");
    const double ratio = axial->devicePixelRatioF();
    QPointF blob;
    if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
      scene.Picture("axial").save(QString("%1/%2-before.png").arg(folder).arg(QString::fromStdString(when)));
    ASSERT_TRUE(FindBlob(scene.Picture("axial"), blob)) << "the blob in the axial window";
    const QPointF click = blob / ratio;
    Send(axial, QEvent::MouseButtonPress, click, Qt::LeftButton, Qt::LeftButton);
    Send(axial, QEvent::MouseButtonRelease, click, Qt::LeftButton, Qt::NoButton);
    scene.Draw();

    const char *ids[3] = {"axial", "sagittal", "coronal"};
    for (const char *id : ids)
    {
      const vorn::PlaneGeometry *plane =
        scene.part->GetRenderWindow(id)->GetSliceNavigationController()->GetCurrentPlaneGeometry();
      ASSERT_NE(plane, nullptr);
      EXPECT_LE(std::abs(plane->SignedDistance(target)), halfVoxel) << id;
    }
    const vorn::Point3D crosshair = scene.part->GetCrosshair();
    const vorn::PlaneGeometry *axialPlane =
      scene.part->GetRenderWindow("axial")->GetSliceNavigationController()->GetCurrentPlaneGeometry();
    const vorn::Vector3D offset = axialPlane->ProjectPointOntoPlane(crosshair) - axialPlane->ProjectPointOntoPlane(target);
    EXPECT_LE(offset.GetNorm(), halfVoxel) << "crosshair " << crosshair << " target " << target;

    // Drawn there: the sagittal (green) line runs down and the coronal
    // (blue) line across the axial window through the blob.
    const QImage picture = scene.Picture("axial");
    if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
      picture.save(QString("%1/%2-after.png").arg(folder).arg(QString::fromStdString(when)));
    double column = 0, row = 0;
    ASSERT_TRUE(FindLine(picture, QColor(60, 200, 60), true, column)) << "the sagittal slice's line";
    ASSERT_TRUE(FindLine(picture, QColor(80, 120, 255), false, row)) << "the coronal slice's line";
    const double pixelsPerMM = 1.0 / scene.part->GetRenderWindow("axial")->GetRenderer()->GetScaleFactorMMPerDisplayUnit();
    EXPECT_NEAR(column, blob.x(), halfVoxel * pixelsPerMM);
    EXPECT_NEAR(row, blob.y(), halfVoxel * pixelsPerMM);
  }
} // namespace

class RenderWindowClicks : public ::testing::TestWithParam<const char *>
{
};

TEST_P(RenderWindowClicks, LandOnTheVoxelUnderThePointerBeforeAndAfterPanAndZoom)
{
  REQUIRE_DISPLAY();
  const std::string kind = GetParam();
  const ItkImage::DirectionType direction = kind == "identity" ? Direction(1, 0, 0, 0, 1, 0, 0, 0, 1)
                                            : kind == "LAS"    ? Direction(1, 0, 0, 0, -1, 0, 0, 0, 1)
                                                               : Oblique();
  const Index blobIndex{{11, 4, 6}};
  const ItkImage::Pointer image = Marker(direction, blobIndex);
  const vorn::Point3D target = World(image, blobIndex);
  const double halfVoxel = 0.5 * 2.0; // the largest spacing
  Scene scene(image);

  if (qgetenv("QT_SCALE_FACTOR") == "2")
  {
    ASSERT_EQ(scene.Widget("axial")->devicePixelRatioF(), 2.0) << "the run at a device-pixel ratio of 2";
  }
  ClickBlobAndCheck(scene, target, halfVoxel, "as fitted");

  QvornVtkOpenGLWidget *axial = scene.Widget("axial");
  const QPointF centre(axial->width() / 2.0, axial->height() / 2.0);
  Drag(axial, Qt::MiddleButton, centre, centre + QPointF(37, -23));
  scene.Draw();
  ClickBlobAndCheck(scene, target, halfVoxel, "panned");

  // Zoom in about a point beside the blob (which stays in view): the point
  // under the pointer stays put.
  QPointF blob;
  ASSERT_TRUE(FindBlob(scene.Picture("axial"), blob));
  const QPointF anchor = blob / axial->devicePixelRatioF() + QPointF(-13, 9);
  vorn::BaseRenderer *renderer = scene.part->GetRenderWindow("axial")->GetRenderer();
  vorn::Point3D before, after;
  renderer->DisplayToWorld(axial->ToDisplayPoint(anchor), before);
  const double scale = renderer->GetScaleFactorMMPerDisplayUnit();
  Drag(axial, Qt::RightButton, anchor, anchor + QPointF(0, -60));
  scene.Draw();
  EXPECT_LT(renderer->GetScaleFactorMMPerDisplayUnit(), scale) << "zoomed in";
  renderer->DisplayToWorld(axial->ToDisplayPoint(anchor), after);
  EXPECT_LT(before.EuclideanDistanceTo(after), 0.05) << "the point under the pointer";
  ClickBlobAndCheck(scene, target, halfVoxel, "zoomed");
}

INSTANTIATE_TEST_SUITE_P(Orientations, RenderWindowClicks, ::testing::Values("identity", "LAS", "oblique"));

namespace
{
  /** A circle drawn with the planar-figure interactor by a left drag in the axial window. */
  vorn::PlanarCircle::Pointer DrawCircle(Scene &scene, const QPointF &from, const QPointF &to)
  {
    auto circle = vorn::PlanarCircle::New();
    auto node = vorn::DataNode::New();
    node->SetData(circle);
    node->SetName("circle");
    node->SetBoolProperty("planarfigure.iseditable", true);
    EXPECT_TRUE(vorn::PlanarFigureInteractor::CreateFor(node));
    scene.storage->Add(node);
    Drag(scene.Widget("axial"), Qt::LeftButton, from, to);
    scene.Draw();
    return circle;
  }
} // namespace

TEST(RenderWindowFigures, ACircleDrawnByADragIsCentredWhereTheDragBegan)
{
  REQUIRE_DISPLAY();
  const Index blobIndex{{5, 9, 6}};
  const ItkImage::Pointer image = Marker(Direction(1, 0, 0, 0, -1, 0, 0, 0, 1), blobIndex);
  const vorn::Point3D target = World(image, blobIndex);
  Scene scene(image);
  scene.part->SetSelectedPosition(target);
  scene.Draw();
  QPointF blob;
  ASSERT_TRUE(FindBlob(scene.Picture("axial"), blob));

  QvornVtkOpenGLWidget *axial = scene.Widget("axial");
  const QPointF start = blob / axial->devicePixelRatioF();
  const vorn::PlanarCircle::Pointer circle = DrawCircle(scene, start, start + QPointF(30, 10));
  ASSERT_TRUE(circle->IsPlaced());
  vorn::Point3D centre;
  circle->GetPlaneGeometry()->Map(circle->GetControlPoint(0), centre);
  const vorn::PlaneGeometry *plane = circle->GetPlaneGeometry();
  const vorn::Vector3D offset = plane->ProjectPointOntoPlane(centre) - plane->ProjectPointOntoPlane(target);
  EXPECT_LE(offset.GetNorm(), 0.75) << "centre " << centre << " voxel " << target;
  EXPECT_LE(std::abs(plane->SignedDistance(target)), 0.5 * plane->GetNormal().GetNorm() + 1e-6);
}

TEST(RenderWindowFigures, AnOutlineShowsOverAWhiteImage)
{
  REQUIRE_DISPLAY();
  const ItkImage::Pointer image = Marker(Direction(1, 0, 0, 0, 1, 0, 0, 0, 1), {{8, 7, 6}});
  image->FillBuffer(1000.0f);
  image->SetPixel({{0, 0, 0}}, 0.0f); // a range for the level window
  Scene scene(image);
  QvornVtkOpenGLWidget *axial = scene.Widget("axial");
  const QPointF centre(axial->width() / 2.0, axial->height() / 2.0);
  ASSERT_TRUE(DrawCircle(scene, centre, centre + QPointF(40, 0))->IsPlaced());

  // Along the row through the centre: white image but where the outline and
  // its rim cross it, 40 pixels either side.
  const QImage picture = scene.Picture("axial");
  if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
    picture.save(QString("%1/figure-over-white-axial.png").arg(folder));
  const double ratio = axial->devicePixelRatioF();
  const int row = static_cast<int>(centre.y() * ratio) + 3; // off the crosshair line
  int dark = 0;
  for (int side : {-1, 1})
  {
    int marked = 0;
    const int from = static_cast<int>((centre.x() + side * 36) * ratio), to = static_cast<int>((centre.x() + side * 44) * ratio);
    for (int x = std::min(from, to); x <= std::max(from, to); ++x)
    {
      const QColor c = picture.pixelColor(x, row);
      marked += c.red() < 240 ? 1 : 0;
      dark += c.red() < 60 ? 1 : 0;
    }
    EXPECT_GE(marked, 2) << "the outline on side " << side;
  }
  EXPECT_GE(dark, 2) << "a dark rim";
  EXPECT_GT(picture.pixelColor(static_cast<int>((centre.x() + 20) * ratio), row).red(), 240) << "the image inside";
}

class RenderWindowOrientation : public ::testing::TestWithParam<const char *>
{
};

TEST_P(RenderWindowOrientation, AxialShowsAnteriorUpAndThePatientsLeftOnTheRight)
{
  REQUIRE_DISPLAY();
  // Stored RAS or LAS; in world (LPS) anterior is -y and left is +x.
  const bool ras = std::string(GetParam()) == "RAS";
  const ItkImage::DirectionType direction = Direction(ras ? -1 : 1, 0, 0, 0, -1, 0, 0, 0, 1);
  // A blob towards the anterior, on the patient's left, superior.
  const Index blob{{ras ? 3 : 12, 10, 8}};
  const ItkImage::Pointer image = Marker(direction, blob);
  const vorn::Point3D world = World(image, blob);
  const vorn::Point3D centre = World(image, {{8, 7, 6}});
  ASSERT_LT(world[1], centre[1]) << "anterior";
  ASSERT_GT(world[0], centre[0]) << "left";
  ASSERT_GT(world[2], centre[2]) << "superior";
  Scene scene(image);
  scene.part->SetSelectedPosition(world);
  scene.Draw();

  struct Expectation
  {
    const char *window;
    bool upper; // the blob is in the upper half
    int side;   // -1 left half, 1 right half, 0 not checked
  };
  // Axial: anterior up, left on the right. Coronal: superior up, left on the
  // right. Sagittal: superior up, anterior on the left.
  const Expectation expectations[3] = {{"axial", true, 1}, {"coronal", true, 1}, {"sagittal", true, -1}};
  for (const Expectation &expected : expectations)
  {
    QPointF centroid;
    const QImage picture = scene.Picture(expected.window);
    ASSERT_TRUE(FindBlob(picture, centroid)) << expected.window;
    EXPECT_EQ(expected.upper, centroid.y() < picture.height() / 2.0) << expected.window << " " << centroid.y();
    if (expected.side != 0)
    {
      EXPECT_EQ(expected.side > 0, centroid.x() > picture.width() / 2.0) << expected.window << " " << centroid.x();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoredAs, RenderWindowOrientation, ::testing::Values("RAS", "LAS"));

namespace
{
  /** The world box of an image, out to its voxels' outer faces. */
  void WorldBox(const ItkImage *image, vorn::Point3D &low, vorn::Point3D &high)
  {
    low.Fill(1e300);
    high.Fill(-1e300);
    const ItkImage::SizeType size = image->GetLargestPossibleRegion().GetSize();
    for (int corner = 0; corner < 8; ++corner)
    {
      itk::ContinuousIndex<double, 3> index;
      for (int a = 0; a < 3; ++a)
        index[a] = (corner >> a & 1) ? size[a] - 0.5 : -0.5;
      ItkImage::PointType p;
      image->TransformContinuousIndexToPhysicalPoint(index, p);
      for (int a = 0; a < 3; ++a)
      {
        low[a] = std::min(low[a], p[a]);
        high[a] = std::max(high[a], p[a]);
      }
    }
  }

  /** Pixels of the image's grey (not black, not a coloured line or letter). */
  long GreyPixels(const QImage &picture)
  {
    long n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
      {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() > 60 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8)
          ++n;
      }
    return n;
  }

  struct ReinitCase
  {
    const char *name;
    ItkImage::SizeType size;
    double spacing;
    ItkImage::DirectionType direction;
    QSize part;   // the four windows' size at Reinit
    QSize narrow; // then the windows made narrower (as by a dock); empty: not
  };

  ReinitCase Case(const char *name, ItkImage::SizeType size, double spacing, const ItkImage::DirectionType &direction,
                  QSize part, QSize narrow = QSize())
  {
    return {name, size, spacing, direction, part, narrow};
  }

  /** The whole box framed (see ExpectFramed), and a grey slice in every 2-D window. */
  void ExpectFramedAndShown(Scene &scene, const vorn::Point3D &low, const vorn::Point3D &high, double voxel,
                            const std::string &when)
  {
    SCOPED_TRACE(when);
    vorn::testing::ExpectFramed(*scene.part, low, high, voxel);
    for (const char *id : {"axial", "sagittal", "coronal"})
    {
      const QImage picture = scene.Picture(id);
      if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
        picture.save(QString("%1/reinit-%2-%3.png").arg(folder, QString::fromStdString(when), id));
      EXPECT_GT(GreyPixels(picture), picture.width() * picture.height() / 25) << id << ": the slice is shown";
    }
  }
} // namespace

class RenderWindowReinit : public ::testing::TestWithParam<ReinitCase>
{
};

TEST_P(RenderWindowReinit, FramesTheWholeDataAndCentresTheCrosshair)
{
  REQUIRE_DISPLAY();
  const ReinitCase &c = GetParam();
  auto image = ItkImage::New();
  image->SetRegions(c.size);
  image->SetSpacing(c.spacing);
  const double origin[3] = {-20.0, -25.171, 12.32};
  image->SetOrigin(origin);
  image->SetDirection(c.direction);
  image->Allocate();
  image->FillBuffer(500.0f);
  image->SetPixel({{0, 0, 0}}, 0.0f); // a range for the grey
  vorn::Point3D low, high;
  WorldBox(image, low, high);

  Scene scene(image);
  scene.part->resize(c.part);
  scene.Draw();
  scene.part->SetSelectedPosition(low); // elsewhere first
  scene.part->GetRenderWindow("axial")->GetRenderer()->Zoom(3.0, scene.part->GetRenderWindow("axial")->GetRenderer()->GetOriginInMM());
  scene.Draw();
  scene.part->Fit();
  scene.Draw();
  ExpectFramedAndShown(scene, low, high, c.spacing, std::string(c.name) + "-reinit");
  if (c.narrow.isValid())
  {
    scene.part->resize(c.narrow);
    scene.Draw();
    ExpectFramedAndShown(scene, low, high, c.spacing, std::string(c.name) + "-narrowed");
  }
}

INSTANTIATE_TEST_SUITE_P(
  Volumes,
  RenderWindowReinit,
  ::testing::Values(
    // Stored oblique with permuted axes: voxel axes along about -y, x and z,
    // tilted 14 degrees about x (DIPY's small_64D grid in world LPS).
    Case("oblique", {{10, 10, 10}}, 2.0, Direction(0, 1, 0, 0.970, 0, 0.2435, -0.2435, 0, 0.970), QSize(820, 700)),
    // A wide volume: fitted in narrow windows, and narrowed after the fit.
    Case("wide", {{200, 40, 30}}, 1.0, Direction(1, 0, 0, 0, 1, 0, 0, 0, 1), QSize(400, 900)),
    Case("wide-then-narrowed", {{200, 40, 30}}, 1.0, Direction(1, 0, 0, 0, 1, 0, 0, 0, 1), QSize(1200, 700),
         QSize(500, 700))),
  [](const ::testing::TestParamInfo<ReinitCase> &info)
  {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  });

TEST(RenderWindowReinitHidden, FramesAndCentresTheVisibleVolumeOnly)
{
  REQUIRE_DISPLAY();
  // An oblique volume and a larger one beside it, apart in space.
  auto Volume = [](ItkImage::SizeType size, double spacing, const double origin[3], const ItkImage::DirectionType &direction)
  {
    auto image = ItkImage::New();
    image->SetRegions(size);
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    image->FillBuffer(500.0f);
    image->SetPixel({{0, 0, 0}}, 0.0f);
    return image;
  };
  const double obliqueOrigin[3] = {-20.0, -25.171, 12.32}, otherOrigin[3] = {30.0, 10.0, -40.0};
  auto oblique = Volume({{10, 10, 10}}, 2.0, obliqueOrigin, Direction(0, 1, 0, 0.970, 0, 0.2435, -0.2435, 0, 0.970));
  auto other = Volume({{40, 40, 30}}, 1.5, otherOrigin, Direction(1, 0, 0, 0, 1, 0, 0, 0, 1));
  Scene scene(oblique);
  vorn::Image::Pointer otherImage;
  vorn::CastToVornImage(other.GetPointer(), otherImage);
  auto otherNode = vorn::DataNode::New();
  otherNode->SetData(otherImage);
  otherNode->SetName("other");
  scene.storage->Add(otherNode);
  const vorn::DataNode::Pointer obliqueNode = scene.storage->GetNamedNode("marker");
  ASSERT_TRUE(obliqueNode.IsNotNull());

  struct Step
  {
    const char *name;
    vorn::DataNode *hidden;
    const ItkImage *shown;
    double voxel;
  };
  for (const Step &step : {Step{"other-hidden", otherNode.GetPointer(), oblique.GetPointer(), 2.0},
                           Step{"oblique-hidden", obliqueNode.GetPointer(), other.GetPointer(), 1.5}})
  {
    obliqueNode->SetVisibility(true);
    otherNode->SetVisibility(true);
    step.hidden->SetVisibility(false);
    scene.part->Fit();
    scene.Draw();
    vorn::Point3D low, high;
    WorldBox(step.shown, low, high);
    ExpectFramedAndShown(scene, low, high, step.voxel, std::string("hidden-") + step.name);
  }
}

TEST(RenderWindow3D, FirstCameraFacesThePatientSuperiorUp)
{
  REQUIRE_DISPLAY();
  // A blob on the patient's left, superior (stored LAS).
  const Index blob{{12, 10, 9}};
  const ItkImage::Pointer image = Marker(Direction(1, 0, 0, 0, -1, 0, 0, 0, 1), blob);
  Scene scene(image);
  scene.part->SetSelectedPosition(World(image, blob)); // the three slices through the blob
  scene.Draw();
  vtkCamera *camera = scene.part->GetRenderWindow("3d")->GetRenderer()->GetVtkRenderer()->GetActiveCamera();
  double up[3], towards[3];
  camera->GetViewUp(up);
  camera->GetDirectionOfProjection(towards);
  EXPECT_GT(up[2], 0.99) << "superior up";
  EXPECT_GT(towards[1], 0.99) << "looking from anterior (-y) to posterior";
  QPointF centroid;
  const QImage picture = scene.Picture("3d");
  if (const char *folder = std::getenv("VORN_TEST_PICTURES"))
    picture.save(QString("%1/first-3d.png").arg(folder));
  ASSERT_TRUE(FindBlob(picture, centroid));
  EXPECT_LT(centroid.y(), picture.height() / 2.0) << "superior in the upper half";
  EXPECT_GT(centroid.x(), picture.width() / 2.0) << "the patient's left on the right, as we face the patient";
}
