// Pixels of the plane and surface mappers in an axial and a 3-D window (under Xvfb).
#include "vornImage.h"
#include "vornPlaneGeometryDataMapper2D.h"
#include "vornPositionEventFactory.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornSurface.h"
#include "vornTestRequireRendering.h"

#include <itkImage.h>
#include <vtkImageData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
  using Point2D = vorn::InteractionPositionEvent::Point2D;

  struct Pixel
  {
    int x, y;
  };

  /** The display positions of the window's pixels that are mostly red. */
  std::vector<Pixel> RedPixels(vorn::RenderWindow *window)
  {
    // Draws the window now. The filter below is told not to render again, so it copies exactly
    // this picture.
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(window->GetVtkRenderWindow());
    grab->SetInputBufferTypeToRGB();
    // Reads the back buffer, whose content does not depend on what is shown on the screen.
    grab->ReadFrontBufferOff();
    grab->ShouldRerenderOff();
    grab->Update();
    vtkImageData *picture = grab->GetOutput();
    int dims[3];
    picture->GetDimensions(dims);
    std::vector<Pixel> red;
    for (int y = 0; y < dims[1]; ++y)
      for (int x = 0; x < dims[0]; ++x)
      {
        const auto *p = static_cast<unsigned char *>(picture->GetScalarPointer(x, y, 0));
        // Strong red with little green and blue. The margins let shaded or smoothed pixels count
        // while white and grey ones do not.
        if (p[0] > 128 && p[1] < 80 && p[2] < 80)
          red.push_back({x, y});
      }
    return red;
  }

  // Sets up three windows on one shared storage, so a node added once is offered to each of them.
  // Tests address them by index: 0 is axial, 1 sagittal, 2 the 3-D one.
  class MapperPixels : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      storage = vorn::StandaloneDataStorage::New().GetPointer();
      for (auto [name, direction, slot] : {std::tuple{"pixels axial", vorn::AnatomicalPlane::Axial, 1u},
                                          std::tuple{"pixels sagittal", vorn::AnatomicalPlane::Sagittal, 1u},
                                          std::tuple{"pixels 3d", vorn::AnatomicalPlane::Axial, 2u}})
      {
        auto window = vorn::RenderWindow::New(nullptr, name);
        window->SetSize(200, 200);
        window->GetRenderer()->SetDataStorage(storage);
        window->GetSliceNavigationController()->SetDefaultViewDirection(direction);
        window->GetRenderer()->SetMapperID(slot);
        windows.push_back(window);
      }
      std::string detail;
      // Needs a window to ask, so it comes after the loop and before any drawing.
      VORN_REQUIRE_RENDERING_OR_SKIP(windows[0]->SupportsOpenGL(detail), detail);
      // The world: 41 mm around (0, 0, 0), in 1 mm voxels.
      auto image = vorn::Image::New();
      const unsigned int size[3] = {41, 41, 41};
      image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
      vorn::Point3D origin;
      // With 41 voxels of 1 mm, the first at -20 puts the last at -20 + 40 = 20, so the middle
      // voxel lies at 0.
      origin.Fill(-20);
      image->GetGeometry(0)->SetOrigin(origin);
      // Fits the views to the image's geometry alone. The image is not added to the storage and so
      // does not appear in the pixels.
      vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
      for (auto &window : windows)
        window->GetRenderer()->PrepareRender();
    }

    void TearDown() override
    {
      // The windows go first, since their renderers were given the storage.
      windows.clear();
      storage = nullptr;
    }

    /** The world x of a display column of the axial window (at its middle row). */
    double WorldX(int column)
    {
      Point2D p;
      p[0] = column;
      p[1] = 100;
      return vorn::PositionEventFactory::GetWorldPosition(windows[0]->GetRenderer(), p)[0];
    }

    vorn::DataStorage::Pointer storage;
    std::vector<vorn::RenderWindow::Pointer> windows;
  };
} // namespace

TEST_F(MapperPixels, TheSagittalPlaneIsARedLineAtItsXInTheAxialWindow)
{
  vorn::Point3D point;
  point[0] = 10, point[1] = 0, point[2] = 0;
  // Moves the sagittal slice to x = 10 before its plane node is fetched. An off-centre position
  // keeps the line from passing by chance at the middle of the axial window.
  windows[1]->GetSliceNavigationController()->SelectSliceByPoint(point);
  windows[1]->GetRenderer()->PrepareRender();
  vorn::DataNode *plane = windows[1]->GetRenderer()->GetCurrentWorldPlaneGeometryNode();
  plane->SetColor(1, 0, 0);
  auto mapper = vorn::PlaneGeometryDataMapper2D::New();
  // The link is set in both directions: the mapper must know the node it draws, and the node which
  // mapper to use for the 2-D slot.
  mapper->SetDataNode(plane);
  plane->SetMapper(vorn::BaseRenderer::Standard2D, mapper);
  storage->Add(plane);

  const std::vector<Pixel> red = RedPixels(windows[0]);
  // Without this lower bound an empty list would pass, as the loop below would check nothing.
  ASSERT_GT(red.size(), 50u);
  for (const Pixel &p : red)
    EXPECT_NEAR(WorldX(p.x), 10.0, 1.5) << p.x << "," << p.y;
  // Not in its own window: the plane does not cut itself.
  EXPECT_TRUE(RedPixels(windows[1]).empty());
}

TEST_F(MapperPixels, ASphereSurfaceIsADiscAroundItsOriginIn2DAndIn3D)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(5);
  sphere->SetThetaResolution(20);
  sphere->SetPhiResolution(20);
  sphere->Update();
  auto surface = vorn::Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());
  vorn::Point3D origin;
  // The sphere source is centred on 0, so the geometry's origin alone moves the surface to x = 20,
  // at the edge of the world. Ignoring that origin would draw the disc around 0 and fail the
  // check.
  origin[0] = 20, origin[1] = 0, origin[2] = 0;
  surface->GetGeometry(0)->SetOrigin(origin);
  auto node = vorn::DataNode::New();
  node->SetData(surface);
  node->SetColor(1, 0, 0);
  storage->Add(node);
  vorn::Point3D centre;
  centre.Fill(0);
  // The axial slice through z = 0 cuts the sphere at its centre, where the disc has the full
  // radius of 5.
  windows[0]->GetSliceNavigationController()->SelectSliceByPoint(centre);

  const std::vector<Pixel> red = RedPixels(windows[0]);
  ASSERT_GT(red.size(), 20u);
  // The tolerance of 6 is the radius of 5 plus 1 mm for pixel size and line width, so red may lie
  // between x = 14 and x = 26.
  for (const Pixel &p : red)
    EXPECT_NEAR(WorldX(p.x), 20.0, 6.0) << p.x << "," << p.y;
  // Only the amount of red is checked here, since WorldX converts columns of the axial window and
  // not of this one.
  EXPECT_GT(RedPixels(windows[2]).size(), 100u);
}
