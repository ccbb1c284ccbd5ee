/*
 * Checks slice navigation, the rendering manager, render window teardown, the image mapper's
 * defaults and pixels, and the masked glyph filter. Most tests build a small constant image with
 * MakeImage(), feed its time geometry to a slice navigation controller or to the manager's
 * InitializeViews(), and compare the planes and steppers with values worked out by hand. The pixel
 * test goes on to draw the window and read back its centre pixel. The rendering manager is a
 * singleton shared by the tests, so windows and time positions must not outlive the test that made
 * them.
 */
#include "vornImageVtkMapper2D.h"
#include "vornLevelWindowProperty.h"
#include "vornProportionalTimeGeometry.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vtkMaskedGlyph3D.h"

#include "vornTestGrabWindow.h"
#include "vornTestRequireRendering.h"

#include <itkImage.h>
#include <itkRGBAPixel.h>
#include <vtkArrowSource.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
  /** A float image with the given extents and spacing, every voxel `value`. */
  vorn::Image::Pointer MakeImage(const unsigned int (&size)[3], const double (&spacing)[3], float value)
  {
    auto image = vorn::Image::New();
    image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
    vorn::Vector3D s;
    for (unsigned int i = 0; i < 3; ++i)
      s[i] = spacing[i];
    // The spacing belongs to the geometry of time step 0, the single step this image has.
    image->GetGeometry(0)->SetSpacing(s);
    std::vector<float> voxels(size[0] * size[1] * size[2], value);
    image->SetVolume(voxels.data());
    return image;
  }

  vorn::DataNode::Pointer MakeNode(vorn::BaseData *data)
  {
    auto node = vorn::DataNode::New();
    node->SetData(data);
    return node;
  }

  /** The colour of the window's centre pixel after drawing it. */
  std::vector<int> RenderCentrePixel(vorn::RenderWindow *window)
  {
    // Draws at once, so that the picture shows the storage as it is now and does not wait for a
    // pending request.
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    const vtkSmartPointer<vtkImageData> picture = vorn::test::GrabWindow(window->GetVtkRenderWindow());
    int dims[3];
    picture->GetDimensions(dims);
    // Takes 8-bit components. In a 64 x 64 picture this is column 32, row 32; a fourth component,
    // if there is one, is not read.
    auto *pixel = static_cast<unsigned char *>(picture->GetScalarPointer(dims[0] / 2, dims[1] / 2, 0));
    return {pixel[0], pixel[1], pixel[2]};
  }
} // namespace

// Slicing a 10 x 20 x 30 image of spacing (1, 2, 3): each view steps along one
// axis, its planes pass through voxel centres and their normals are as long
// as the slice thickness.
TEST(SliceNavigationController, SlicesAnImageThroughVoxelCentresInEachViewDirection)
{
  // Size and spacing differ on each axis, so a mixed-up axis shows: axial must give 30 steps 3
  // apart, sagittal 10 steps 1 apart and coronal 20 steps 2 apart.
  const unsigned int size[3] = {10, 20, 30};
  const double spacing[3] = {1, 2, 3};
  auto image = MakeImage(size, spacing, 0.0f);
  vorn::Point3D origin;
  // An origin other than zero makes a controller that ignores it fail. It is the centre of the
  // first voxel.
  origin[0] = 5.0, origin[1] = -4.0, origin[2] = 2.5;
  image->GetGeometry(0)->SetOrigin(origin);

  struct Case
  {
    vorn::AnatomicalPlane direction;
    unsigned int axis;
  };
  for (const Case c : {Case{vorn::AnatomicalPlane::Axial, 2}, Case{vorn::AnatomicalPlane::Sagittal, 0},
                       Case{vorn::AnatomicalPlane::Coronal, 1}})
  {
    // Straight from the image, and through the storage's bounding geometry.
    auto storage = vorn::StandaloneDataStorage::New();
    storage->Add(MakeNode(image));
    // Both geometries have to lead to the same slices, whether or not the image went through a
    // storage.
    const std::vector<vorn::TimeGeometry::ConstPointer> geometries = {image->GetTimeGeometry(),
                                                                       storage->ComputeBoundingGeometry3D()};
    for (const vorn::TimeGeometry::ConstPointer &geometry : geometries)
    {
      auto controller = vorn::SliceNavigationController::New();
      controller->SetInputWorldTimeGeometry(geometry);
      controller->SetDefaultViewDirection(c.direction);
      controller->Update();
      ASSERT_EQ(controller->GetStepper()->GetSteps(), size[c.axis]);
      const vorn::Vector3D normal = controller->GetCurrentPlaneGeometry()->GetNormal();
      EXPECT_NEAR(normal.GetNorm(), spacing[c.axis], 1e-9);
      // With the norm checked above, this shows that the whole normal lies on the stepping axis.
      // The absolute value leaves its sign open.
      EXPECT_NEAR(std::abs(normal[c.axis]), spacing[c.axis], 1e-9);
      for (unsigned int slice : {0u, 3u, size[c.axis] - 1})
      {
        controller->GetStepper()->SetPos(slice);
        const vorn::Point3D planeOrigin = controller->GetCurrentPlaneGeometry()->GetOrigin();
        // Axial slice 3 must lie at 2.5 + 3 * 3 = 11.5, and the last one, 29, at 2.5 + 29 * 3 =
        // 89.5. An offset of half a voxel would fail here.
        EXPECT_NEAR(planeOrigin[c.axis], origin[c.axis] + slice * spacing[c.axis], 1e-9);
      }
      // Positions past the end are clamped to the last slice: for the sagittal view 15 becomes 9.
      controller->GetStepper()->SetPos(size[c.axis] + 5);
      EXPECT_EQ(controller->GetStepper()->GetPos(), size[c.axis] - 1);
    }
  }
}

TEST(SliceNavigationController, ChangesItsViewDirectionOnlyWhenItDiffers)
{
  auto controller = vorn::SliceNavigationController::New();
  // Puts the controller into a known direction first, so the test does not rest on its default.
  controller->SetDefaultViewDirection(vorn::AnatomicalPlane::Sagittal);
  const auto time = controller->GetMTime();
  controller->SetDefaultViewDirection(vorn::AnatomicalPlane::Sagittal);
  // An ITK modification time grows with each Modified(), so an equal time means that the repeated
  // call changed nothing and makes no observer or filter update.
  EXPECT_EQ(controller->GetMTime(), time);
  controller->SetDefaultViewDirection(vorn::AnatomicalPlane::Coronal);
  EXPECT_GT(controller->GetMTime(), time);
}

TEST(SliceNavigationController, ReorientsItsSlicesThroughAPoint)
{
  const unsigned int size[3] = {10, 10, 10};
  const double spacing[3] = {1, 1, 2};
  auto image = MakeImage(size, spacing, 0.0f);
  auto controller = vorn::SliceNavigationController::New();
  controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
  controller->Update(); // axial: slices 2 mm thick
  vorn::Point3D point;
  point[0] = 4.2, point[1] = 3.1, point[2] = 7.3;
  vorn::Vector3D normal;
  // The length of this normal, about 1.41, must not matter: just its direction is taken, and the
  // slice thickness stays 2.
  normal[0] = 1.0, normal[1] = 1.0, normal[2] = 0.0;
  controller->ReorientSlices(point, normal);

  const vorn::PlaneGeometry *plane = controller->GetCurrentPlaneGeometry();
  const vorn::Vector3D n = plane->GetNormal();
  EXPECT_NEAR(n.GetNorm(), 2.0, 1e-9);
  // A normal of length 2 along the diagonal (1, 1, 0) has the components 2 / sqrt(2) = sqrt(2).
  EXPECT_NEAR(n[0], std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(n[1], std::sqrt(2.0), 1e-9);
  // The slice shown right after the call must pass through the point itself, not through the
  // nearest voxel centre.
  EXPECT_NEAR(plane->SignedDistance(point), 0.0, 1e-9);
  // One step further lies one thickness along the normal.
  controller->GetStepper()->Next();
  // The plane has moved 2 mm along its normal, so the point now lies 2 mm behind it and its signed
  // distance is negative.
  EXPECT_NEAR(controller->GetCurrentPlaneGeometry()->SignedDistance(point), -2.0, 1e-9);
  // The slices cover the image's box: about 14.1 mm along the diagonal.
  EXPECT_GE(controller->GetStepper()->GetSteps() * 2.0, 14.0);
}

TEST(RenderingManager, UpdatesTheWindowsOfARequestTypeAndClampsTheTimeStep)
{
  auto axial = vorn::RenderWindow::New(nullptr, "test.axial");
  auto threeD = vorn::RenderWindow::New(nullptr, "test.3d");
  // The mapper slot decides which kind of request a window answers to; this one becomes the 3-D
  // window of the test.
  threeD->GetRenderer()->SetMapperID(vorn::BaseRenderer::Standard3D);
  auto *manager = vorn::RenderingManager::GetInstance().GetPointer();
  EXPECT_EQ(vorn::BaseRenderer::GetInstance(axial->GetVtkRenderWindow()), axial->GetRenderer());

  manager->RequestUpdateAll(vorn::RenderingManager::REQUEST_UPDATE_3DWINDOWS);
  // The request for 3-D windows has to leave the 2-D window alone; the request below then reaches
  // that one as well.
  EXPECT_FALSE(manager->IsUpdatePending(axial->GetVtkRenderWindow()));
  EXPECT_TRUE(manager->IsUpdatePending(threeD->GetVtkRenderWindow()));
  manager->RequestUpdateAll(vorn::RenderingManager::REQUEST_UPDATE_2DWINDOWS);
  EXPECT_TRUE(manager->IsUpdatePending(axial->GetVtkRenderWindow()));

  // Without a geometry there is nothing to show, which is reported as false.
  EXPECT_FALSE(manager->InitializeViews(nullptr));
  const unsigned int size[3] = {4, 4, 4};
  const double spacing[3] = {1, 1, 1};
  auto image = MakeImage(size, spacing, 0.0f);
  auto timeGeometry = vorn::ProportionalTimeGeometry::New();
  // Three time steps, each with the image's geometry, although the image itself has one. This lets
  // the time position run past the image's data further down.
  timeGeometry->Initialize(image->GetGeometry(0), 3);
  ASSERT_TRUE(manager->InitializeViews(timeGeometry));
  EXPECT_EQ(axial->GetSliceNavigationController()->GetStepper()->GetSteps(), 4u);
  vorn::Stepper *time = manager->GetTimeNavigationController()->GetStepper();
  time->SetPos(7);
  // The steps are 0 to 2, so the requested 7 is clamped to 2.
  EXPECT_EQ(time->GetPos(), 2u);
  EXPECT_EQ(axial->GetRenderer()->GetTimeStep(image), 0u); // the image has one time step
  // The time stepper belongs to the shared manager, so it is put back for the tests that follow.
  time->SetPos(0);
  EXPECT_EQ(manager->GetNextLOD(axial->GetRenderer()), 0);
}

// A mapper keeps state per renderer; closing the window drops it.
TEST(RenderWindow, DestroyingItDeletesTheLocalStoragesKeptForItsRenderer)
{
  const unsigned int size[3] = {4, 4, 2};
  const double spacing[3] = {1, 1, 1};
  auto node = MakeNode(MakeImage(size, spacing, 3.0f));
  // The node owns the mapper and the storage below holds the node, so the mapper outlives the
  // window that is destroyed later.
  auto *mapper = dynamic_cast<vorn::ImageVtkMapper2D *>(node->GetMapper(vorn::BaseRenderer::Standard2D));
  ASSERT_NE(mapper, nullptr);
  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(node);

  auto window = vorn::RenderWindow::New(nullptr, "test.storage");
  // Kept as a plain address. Once the window is gone it serves as a key for the lookup and must
  // not be dereferenced.
  vtkRenderWindow *vtkWindow = window->GetVtkRenderWindow();
  window->GetRenderer()->SetDataStorage(storage);
  vorn::RenderingManager::GetInstance()->InitializeViews(storage->ComputeBoundingGeometry3D());
  // Updates the mappers and props without drawing, which is enough to make the mapper create its
  // storage for this renderer.
  window->GetRenderer()->PrepareRender();
  EXPECT_EQ(window->GetRenderer()->GetNumberOfLocalStorageHandlers(), 1u);
  EXPECT_EQ(window->GetRenderer()->GetVtkRenderer()->GetViewProps()->GetNumberOfItems(), 1);

  // Drops the reference held here, which has to be the last one for the window and its renderer to
  // go. The checks below fail if something else still holds them.
  window = nullptr;
  EXPECT_EQ(vorn::BaseRenderer::GetInstance(vtkWindow), nullptr);
  // The list is that of the whole process, so a window left over from another test would show up
  // here too.
  EXPECT_TRUE(vorn::RenderingManager::GetInstance()->GetAllRegisteredRenderWindows().empty());
  // The mapper no longer keeps a storage: a new renderer gets a fresh one.
  auto other = vorn::RenderWindow::New(nullptr, "test.other");
  // Asking for the prop makes the mapper set up its storage for the new renderer, hence the count
  // of one below.
  EXPECT_NE(mapper->GetVtkProp(other->GetRenderer()), nullptr);
  EXPECT_EQ(other->GetRenderer()->GetNumberOfLocalStorageHandlers(), 1u);
}

TEST(ImageVtkMapper2D, DefaultsGiveALevelWindowOverTheImageRange)
{
  const unsigned int size[3] = {3, 3, 3};
  const double spacing[3] = {1, 1, 1};
  auto image = MakeImage(size, spacing, 2.0f);
  // Element 5 is voxel (2, 1, 0), as 2 + 1 * 3 = 5. It must be set before the node is made,
  // because the default level window is taken from the values found then: 2 to 40.
  static_cast<float *>(image->GetVtkImageData()->GetScalarPointer())[5] = 40.0f;
  auto node = MakeNode(image); // the factory's defaults
  auto *property = dynamic_cast<vorn::LevelWindowProperty *>(node->GetProperty("levelwindow"));
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->GetLevelWindow().GetLowerWindowBound(), 2.0);
  EXPECT_EQ(property->GetLevelWindow().GetUpperWindowBound(), 40.0);
  // One variable serves both queries, each time starting from the opposite of the expected value:
  // false before "visible", true before "volumerendering". An untouched variable therefore fails
  // the check.
  bool visible = false;
  EXPECT_TRUE(node->GetBoolProperty("visible", visible));
  EXPECT_TRUE(visible);
  EXPECT_TRUE(node->GetBoolProperty("volumerendering", visible));
  EXPECT_FALSE(visible);
}

TEST(ImageVtkMapper2DPixels, ShowsAValueThroughTheLevelWindowAndColourImagesAsTheyAre)
{
  auto window = vorn::RenderWindow::New(nullptr, "test.pixels");
  std::string detail;
  // The centre pixel can be read only where OpenGL works; elsewhere the test is skipped and gives
  // the detail as the reason.
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  window->SetSize(64, 64);
  auto storage = vorn::StandaloneDataStorage::New();
  window->GetRenderer()->SetDataStorage(storage);

  // Grey: 50 in the window [0, 100] is half way.
  const unsigned int size[3] = {8, 8, 3};
  const double spacing[3] = {1, 1, 1};
  auto grey = MakeNode(MakeImage(size, spacing, 50.0f));
  vorn::LevelWindow levelWindow;
  levelWindow.SetWindowBounds(0.0, 100.0);
  // Set by hand, since the range of a constant image is the single value 50 and would not put it
  // half way.
  grey->SetProperty("levelwindow", vorn::LevelWindowProperty::New(levelWindow));
  storage->Add(grey);
  vorn::RenderingManager::GetInstance()->InitializeViews(storage->ComputeBoundingGeometry3D());
  std::vector<int> pixel = RenderCentrePixel(window);
  for (int c = 0; c < 3; ++c)
  {
    // Half of 255 is 127.5, so either rounding is accepted. All three components are checked
    // because grey needs them equal.
    EXPECT_GE(pixel[c], 127);
    EXPECT_LE(pixel[c], 128);
  }

  // Colour: an RGBA image shows its voxels' colours.
  storage->Remove(grey);
  using RGBAImage = itk::Image<itk::RGBAPixel<unsigned char>, 3>;
  // The grey node has left the storage, so it cannot cover the new one. The image has the same
  // number of voxels on each axis, and the views are not initialized again.
  auto colour = vorn::Image::New();
  colour->Initialize(vorn::MakePixelType<RGBAImage>(4), 3, size);
  std::vector<unsigned char> voxels(size[0] * size[1] * size[2] * 4);
  for (std::size_t v = 0; v < voxels.size(); v += 4)
  {
    // Four bytes for each voxel, red first. Alpha 255 makes it opaque, so the background does not
    // mix into the colour.
    voxels[v] = 200, voxels[v + 1] = 30, voxels[v + 2] = 90, voxels[v + 3] = 255;
  }
  colour->SetVolume(voxels.data());
  storage->Add(MakeNode(colour));
  pixel = RenderCentrePixel(window);
  // The stored 200 must come out as 200 and not be stretched by a level window; the tolerance of 1
  // allows for rounding.
  EXPECT_NEAR(pixel[0], 200, 1);
  EXPECT_NEAR(pixel[1], 30, 1);
  EXPECT_NEAR(pixel[2], 90, 1);
}

TEST(MaskedGlyph3D, GlyphsAtMostTheMaximumNumberOfPoints)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto vectors = vtkSmartPointer<vtkFloatArray>::New();
  vectors->SetName("vector");
  vectors->SetNumberOfComponents(3);
  for (int i = 0; i < 1000; ++i)
  {
    points->InsertNextPoint(i, 0, 0);
    vectors->InsertNextTuple3(1, 0, 0);
  }
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(points);
  input->GetPointData()->AddArray(vectors);
  auto arrow = vtkSmartPointer<vtkArrowSource>::New();
  arrow->Update();
  // Each glyph copies the whole arrow, so output points are counted in multiples of this number.
  const vtkIdType arrowPoints = arrow->GetOutput()->GetNumberOfPoints();

  auto glyphs = vtkSmartPointer<vtkMaskedGlyph3D>::New();
  glyphs->SetInputData(input);
  // Passes the data object and no pipeline connection, so the arrow source had to be updated by
  // hand above.
  glyphs->SetSourceData(arrow->GetOutput());
  // Index 1 is the slot for vectors in VTK's glyph filter; the array is found by its name because
  // it was added without being made the active vectors.
  glyphs->SetInputArrayToProcess(1, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "vector");
  glyphs->SetMaximumNumberOfPoints(10);
  // The limit has to hold whether points are picked at random or not. The lower check keeps an
  // empty output from passing.
  for (int random : {0, 1})
  {
    glyphs->SetRandomMode(random);
    glyphs->Update();
    EXPECT_GT(glyphs->GetOutput()->GetNumberOfPoints(), 0);
    EXPECT_LE(glyphs->GetOutput()->GetNumberOfPoints(), 10 * arrowPoints);
  }
  glyphs->UseMaskPointsOff();
  glyphs->Update();
  // With masking off the maximum of 10 no longer counts, and all 1000 points get an arrow.
  EXPECT_EQ(glyphs->GetOutput()->GetNumberOfPoints(), 1000 * arrowPoints);
}

// Slices parallel to the current ones (a figure drawn on the slice) keep the
// window's frame: only the slice moves.
TEST(SliceNavigationController, ReorientingToTheCurrentNormalOnlyMovesTheSlice)
{
  const unsigned int size[3] = {10, 10, 10};
  const double spacing[3] = {1, 1, 2};
  auto image = MakeImage(size, spacing, 0.0f);
  auto controller = vorn::SliceNavigationController::New();
  controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
  controller->Update();
  // A copy, as auto drops the reference; it keeps the values from before the reorientation.
  const auto frame = controller->GetCurrentPlaneGeometry()->GetIndexToWorldTransform()->GetMatrix();
  vorn::Point3D point;
  point[0] = 4.2, point[1] = 3.1, point[2] = 12.3;
  vorn::Vector3D normal;
  // Parallel to the axial normal but reversed and of another length. Neither may turn the frame
  // round or change its thickness.
  normal[0] = 0.0, normal[1] = 0.0, normal[2] = -3.0;
  controller->ReorientSlices(point, normal);
  EXPECT_EQ(controller->GetCurrentPlaneGeometry()->GetIndexToWorldTransform()->GetMatrix(), frame);
  EXPECT_EQ(controller->GetStepper()->GetSteps(), 10u);
  // z = 12.3 at a spacing of 2 is index 6.15, so the nearest slice is 6, with its centre at 12.
  EXPECT_EQ(controller->GetStepper()->GetPos(), 6u);
}

// The screen axes (the planes' first two columns) follow the radiological
// convention whatever the voxel order: axial right = patient left (+x), up =
// anterior (-y); sagittal right = posterior (+y), up = superior; coronal
// right = patient left, up = superior.
TEST(SliceNavigationController, ScreenAxesFollowTheAnatomyNotTheVoxelOrder)
{
  const unsigned int size[3] = {6, 5, 4};
  const double spacing[3] = {1, 2, 3};
  struct Case
  {
    vorn::AnatomicalPlane direction;
    double right[3], up[3];
  };
  const Case cases[] = {{vorn::AnatomicalPlane::Axial, {1, 0, 0}, {0, -1, 0}},
                        {vorn::AnatomicalPlane::Sagittal, {0, 1, 0}, {0, 0, 1}},
                        {vorn::AnatomicalPlane::Coronal, {1, 0, 0}, {0, 0, 1}}};
  // A flip of -1 reverses the voxel order along x and y, while the expected screen axes stay the
  // same.
  for (const double flip : {1.0, -1.0}) // LPS and RAS voxel order
  {
    auto image = MakeImage(size, spacing, 0.0f);
    auto matrix = image->GetGeometry(0)->GetIndexToWorldTransform()->GetMatrix();
    matrix(0, 0) *= flip;
    matrix(1, 1) *= flip;
    auto transform = vorn::AffineTransform3D::New();
    transform->SetMatrix(matrix);
    image->GetGeometry(0)->SetIndexToWorldTransform(transform);
    for (const Case &c : cases)
    {
      auto controller = vorn::SliceNavigationController::New();
      controller->SetInputWorldTimeGeometry(image->GetTimeGeometry());
      controller->SetDefaultViewDirection(c.direction);
      controller->Update();
      const vorn::PlaneGeometry *plane = controller->GetCurrentPlaneGeometry();
      // The columns are as long as the pixel spacing, so they are normalized before they are
      // compared with unit axes.
      auto right = plane->GetMatrixColumn(0), up = plane->GetMatrixColumn(1);
      right.normalize();
      up.normalize();
      for (int i = 0; i < 3; ++i)
      {
        EXPECT_NEAR(right[i], c.right[i], 1e-9) << static_cast<int>(c.direction) << " flip " << flip;
        EXPECT_NEAR(up[i], c.up[i], 1e-9) << static_cast<int>(c.direction) << " flip " << flip;
      }
      // The plane still covers the image: its corners are the image's.
      vorn::Point3D corner;
      vorn::Point2D low;
      // Map() takes millimetres with pixel centres at whole multiples of the spacing, so half a
      // pixel below zero is the outer edge of the first pixel.
      low[0] = -0.5 * plane->GetSpacing()[0];
      low[1] = -0.5 * plane->GetSpacing()[1];
      plane->Map(low, corner);
      vorn::Point3D index;
      image->GetGeometry(0)->WorldToIndex(corner, index);
      for (int i = 0; i < 3; ++i)
        if (i != (c.direction == vorn::AnatomicalPlane::Axial ? 2 : c.direction == vorn::AnatomicalPlane::Sagittal ? 0 : 1))
        {
          // The corner must lie on an outer face of the image on both in-plane axes. Along x with
          // 6 voxels that is index -0.5 or 5.5; which of them depends on the flip. The stepping
          // axis is left out above, since the slice may lie anywhere along it.
          EXPECT_TRUE(std::abs(index[i] + 0.5) < 1e-6 || std::abs(index[i] - (size[i] - 0.5)) < 1e-6) << index;
        }
    }
  }
}
