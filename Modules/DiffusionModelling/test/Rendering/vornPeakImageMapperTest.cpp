/*
 * Checks how peak images, whose fourth axis holds vector components, become line segments in the
 * 2-D and 3-D views. The helpers build an image, wrap it in a node with the default properties and
 * hand the node to a mapper; the image's polydata is built lazily, when a mapper first draws it.
 * One group of tests needs no window and reads the renderer's local storage: the polydata, the
 * clipping planes and the actor. The pixel tests put the node in a data storage, initialise the
 * views from the image's geometry, force a render and then read the picture, so they first ask
 * whether OpenGL rendering is available.
 */
#include "../vornModelImageTestFixtures.h"
#include "vornClippingProperty.h"
#include "vornFiberBundle.h"
#include "vornPeakImageMapper2D.h"
#include "vornPeakImageMapper3D.h"
#include "vornImageCast.h"
#include "vornImageVtkMapper2D.h"
#include "vornPlaneGeometry.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornTestGrabWindow.h"
#include "vornTestObliqueGeometry.h"
#include "vornTestRequireRendering.h"
#include "vornSliceNavigationController.h"

#include <gtest/gtest.h>

#include <itkImage.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkProp3D.h>
#include <vtkTransform.h>
#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkPropAssembly.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  using ItkPeaks = vorn::PeakImage::ItkPeakImageType;

  // A 3 x 3 x 5 image with one x-peak per voxel (fourth axis `components` long).
  vorn::PeakImage::Pointer Peaks(const double spacing[3], unsigned int components = 3, int onlySlice = -1)
  {
    // A negative onlySlice puts the peak in every slice; otherwise slices other than the given one
    // keep zero vectors. The peak is written to component 0 alone, which gives the vector (1, 0,
    // 0).
    auto image = ItkPeaks::New();
    image->SetRegions(ItkPeaks::RegionType(ItkPeaks::SizeType{{3, 3, 5, components}}));
    // The fourth axis counts vector components, not a distance, so its spacing stays 1 whatever
    // the spatial spacing is.
    const double s[4] = {spacing[0], spacing[1], spacing[2], 1};
    image->SetSpacing(s);
    image->Allocate();
    // Allocate leaves the buffer uninitialised. The zeros are needed for components 1 and 2 and
    // for the slices that get no peak.
    image->FillBuffer(0.0f);
    for (itk::IndexValueType x = 0; x < 3; ++x)
      for (itk::IndexValueType y = 0; y < 3; ++y)
        for (itk::IndexValueType z = 0; z < 5; ++z)
          if (onlySlice < 0 || z == onlySlice)
            image->SetPixel({{x, y, z, 0}}, 1.0f);
    return vorn::testing::models::ModelFrom<vorn::PeakImage>(image.GetPointer());
  }

  vorn::DataNode::Pointer NodeOf(vorn::PeakImage *image)
  {
    // The defaults of both mappers go on the same node, so a test can use either view. No mapper
    // is attached here: a test calls SetDataNode on its own mapper, or SetMapper when a window is
    // to find it.
    auto node = vorn::DataNode::New();
    node->SetData(image);
    node->SetName("peaks");
    vorn::PeakImageMapper3D::SetDefaultProperties(node);
    vorn::PeakImageMapper2D::SetDefaultProperties(node);
    return node;
  }

  // (origin along z, normal z) of each clipping plane, sorted by origin; in
  // the segments' own coordinates when the actor draws them moved (the 2-D
  // view presses them onto its plane: its clipping planes move with them).
  std::vector<std::pair<double, double>> Slab(vtkOpenGLPolyDataMapper *mapper, vtkProp3D *actor = nullptr)
  {
    std::vector<std::pair<double, double>> planes;
    vtkPlaneCollection *collection = mapper->GetClippingPlanes();
    // An empty result therefore means that the mapper does not clip at all.
    if (collection == nullptr)
      return planes;
    // A new vtkTransform is the identity, so without an actor or a user matrix the planes come
    // back unchanged.
    vtkNew<vtkTransform> back;
    if (actor != nullptr && actor->GetUserMatrix() != nullptr)
      back->SetMatrix(actor->GetUserMatrix());
    // The user matrix takes segments to where they are drawn. Its inverse takes the planes back,
    // so that they can be compared with world z values.
    back->Inverse();
    for (int i = 0; i < collection->GetNumberOfItems(); ++i)
    {
      double origin[3], normal[3];
      back->TransformPoint(collection->GetItem(i)->GetOrigin(), origin);
      back->TransformNormal(collection->GetItem(i)->GetNormal(), normal);
      // The transformed normal need not have unit length, so just its sign along z is kept: 1 or
      // -1. The plane must not be parallel to z, as a zero z component would give NaN here.
      planes.emplace_back(origin[2], normal[2] / std::abs(normal[2]));
    }
    // Pairs sort by origin first, so element 0 is the lower plane whatever order the mapper added
    // them in.
    std::sort(planes.begin(), planes.end());
    return planes;
  }

  /** An axial 2-D renderer whose slices run through the image's own grid. */
  vorn::BaseRenderer::Pointer AxialViewOf(const vorn::PeakImage *image)
  {
    // A new renderer has no slice. The navigation controller needs the image's geometry first, and
    // Update then creates the slices from it, so that the current plane can be read afterwards.
    auto renderer = vorn::BaseRenderer::New("stdmulti.widget0");
    vorn::SliceNavigationController *navigation = renderer->GetSliceNavigationController();
    navigation->SetInputWorldTimeGeometry(image->GetTimeGeometry());
    navigation->Update();
    return renderer;
  }

  // Returns -1 when the mapper has no polydata as input, and 0 when it has an empty one. The tests
  // use 0 to show that an update ran and chose to draw nothing.
  vtkIdType DrawnPoints(vtkOpenGLPolyDataMapper *mapper)
  {
    auto *input = vtkPolyData::SafeDownCast(mapper->GetInput());
    return input ? input->GetNumberOfPoints() : -1;
  }
} // namespace

TEST(PeakImageMapper2D, SlabOfHalfTheSmallestSpacingAroundTheSlice)
{
  // The smallest spacing is in the plane, not along z. Half of it gives a slab of z - 1 to z + 1,
  // whereas half the slice distance would give 1.25 to each side.
  const double spacing[3] = {2, 2, 2.5};
  auto image = Peaks(spacing);
  ASSERT_EQ(image->GetPolyData(), nullptr);
  auto node = NodeOf(image);
  auto mapper = vorn::PeakImageMapper2D::New();
  mapper->SetDataNode(node);
  auto renderer = AxialViewOf(image);
  const vorn::PlaneGeometry *plane = renderer->GetSliceNavigationController()->GetCurrentPlaneGeometry();
  ASSERT_NE(plane, nullptr);
  const double z = plane->GetOrigin()[2];

  // In the 2-D mapper this call also runs the update, so polydata and local storage are filled
  // afterwards. The 3-D mapper's GetVtkProp does not do that.
  mapper->GetVtkProp(renderer);
  ASSERT_NE(image->GetPolyData(), nullptr) << "built at the first draw";
  auto *storage = mapper->FindLocalStorage(renderer);
  ASSERT_NE(storage, nullptr);
  // The mapper receives the segments of all 45 voxels, not just those of the slice; the choice is
  // left to the two clipping planes.
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), image->GetPolyData()->GetNumberOfPoints());
  const auto slab = Slab(storage->m_Mapper, storage->m_Actor);
  ASSERT_EQ(slab.size(), 2u);
  EXPECT_NEAR(slab[0].first, z - 1.0, 1e-6);
  EXPECT_EQ(slab[0].second, 1.0) << "the lower plane keeps what lies above it";
  EXPECT_NEAR(slab[1].first, z + 1.0, 1e-6);
  EXPECT_EQ(slab[1].second, -1.0);
  EXPECT_STREQ(storage->m_Mapper->GetArrayName(), "FIBER_COLORS");
  EXPECT_EQ(storage->m_Actor->GetProperty()->GetLineWidth(), 1.0f);

  // The width 5 set for this renderer must leave the line at 1, while the width 3 set on the node
  // itself takes effect at the next Update.
  node->SetFloatProperty("shape.linewidth", 5.0f, renderer);
  mapper->Update(renderer);
  EXPECT_EQ(storage->m_Actor->GetProperty()->GetLineWidth(), 1.0f) << "a renderer's own width is not read";
  node->SetFloatProperty("shape.linewidth", 3.0f);
  mapper->Update(renderer);
  EXPECT_EQ(storage->m_Actor->GetProperty()->GetLineWidth(), 3.0f);
}

TEST(PeakImageMapper2D, NoPlaneOrNoPolyDataDrawsNothing)
{
  const double spacing[3] = {1, 1, 1};
  auto node = NodeOf(Peaks(spacing));
  auto mapper = vorn::PeakImageMapper2D::New();
  mapper->SetDataNode(node);
  // This renderer is never given a time geometry, so it has no current plane to draw on.
  auto renderer = vorn::BaseRenderer::New("stdmulti.widget0");
  mapper->Update(renderer);
  EXPECT_EQ(DrawnPoints(mapper->FindLocalStorage(renderer)->m_Mapper), 0) << "no slice, nothing drawn";

  // A fourth axis that is no multiple of 3: the build fails, the render goes on.
  auto broken = Peaks(spacing, 4);
  auto brokenNode = NodeOf(broken);
  auto brokenMapper = vorn::PeakImageMapper2D::New();
  brokenMapper->SetDataNode(brokenNode);
  EXPECT_NO_THROW(brokenMapper->GetVtkProp(renderer));
  EXPECT_EQ(broken->GetPolyData(), nullptr);
  auto broken3D = vorn::PeakImageMapper3D::New();
  broken3D->SetDataNode(brokenNode);
  // The switch is off by default, and with it off Update does not try to build the polydata. It
  // has to be on for the failing build to be reached.
  brokenNode->SetBoolProperty("Enable3DPeaks", true);
  EXPECT_NO_THROW(broken3D->Update(renderer));
}

TEST(PeakImageMapper3D, DefaultsSwitchAndClippingSlab)
{
  const double spacing[3] = {1, 1, 2};
  auto image = Peaks(spacing);
  auto node = NodeOf(image);
  auto *clipping = dynamic_cast<vorn::ClippingProperty *>(node->GetProperty("3DClipping"));
  ASSERT_NE(clipping, nullptr);
  // A normal of length zero is the default and means that nothing is clipped, as the slab check
  // further down confirms.
  EXPECT_EQ(clipping->GetNormal().GetNorm(), 0.0);
  int planeId = 0;
  EXPECT_TRUE(node->GetIntProperty("3DClippingPlaneId", planeId));
  EXPECT_EQ(planeId, -1);
  // Starts as the opposite of the expected value, so that reading false shows that the property
  // was really fetched.
  bool flag = true;
  EXPECT_TRUE(node->GetBoolProperty("3DClippingPlaneFlip", flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(node->GetBoolProperty("Enable3DPeaks", flag));
  EXPECT_FALSE(flag);

  auto mapper = vorn::PeakImageMapper3D::New();
  mapper->SetDataNode(node);
  auto renderer = vorn::BaseRenderer::New("stdmulti.widget3");
  auto *assembly = vtkPropAssembly::SafeDownCast(mapper->GetVtkProp(renderer));
  ASSERT_NE(assembly, nullptr);
  auto *storage = mapper->FindLocalStorage(renderer);
  EXPECT_EQ(storage->m_Mapper->GetInput(), nullptr) << "GetVtkProp does not update";
  EXPECT_EQ(image->GetPolyData(), nullptr);

  // With the switch off the update sets an empty input and leaves the image's polydata unbuilt.
  mapper->Update(renderer);
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), 0) << "nothing by default";
  EXPECT_EQ(image->GetPolyData(), nullptr);

  node->SetBoolProperty("Enable3DPeaks", true, renderer);
  mapper->Update(renderer);
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), 0) << "a renderer's own switch is not read";

  node->SetBoolProperty("Enable3DPeaks", true);
  mapper->Update(renderer);
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), image->GetPolyData()->GetNumberOfPoints());
  EXPECT_TRUE(Slab(storage->m_Mapper).empty()) << "zero normal: all drawn";

  // Neither the length nor the sign of the normal may matter. The smallest spacing is 1, so the
  // slab reaches 0.5 to each side of z = 10, from 9.5 to 10.5, and the lower plane faces up for
  // both normals.
  for (double nz : {5.0, -5.0})
  {
    vorn::Point3D origin;
    origin.Fill(0.0);
    origin[2] = 10.0;
    vorn::Vector3D normal;
    normal.Fill(0.0);
    normal[2] = nz;
    node->SetProperty("3DClipping", vorn::ClippingProperty::New(origin, normal));
    mapper->Update(renderer);
    const auto slab = Slab(storage->m_Mapper);
    ASSERT_EQ(slab.size(), 2u);
    EXPECT_DOUBLE_EQ(slab[0].first, 9.5);
    EXPECT_EQ(slab[0].second, 1.0);
    EXPECT_DOUBLE_EQ(slab[1].first, 10.5);
    EXPECT_EQ(slab[1].second, -1.0);
  }

  // A missing property must act like the zero normal: the mapper drops the planes of the previous
  // update and draws everything.
  node->GetPropertyList()->RemoveProperty("3DClipping");
  mapper->Update(renderer);
  EXPECT_TRUE(Slab(storage->m_Mapper).empty()) << "no clipping property: unclipped";
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), image->GetPolyData()->GetNumberOfPoints());

  node->SetBoolProperty("Enable3DPeaks", false);
  mapper->Update(renderer);
  EXPECT_EQ(DrawnPoints(storage->m_Mapper), 0);
}

namespace
{
  /** Pixels that are not background after drawing the window. */
  int LitPixels(vorn::RenderWindow *window)
  {
    // The render is forced so that the property changes made just before are in the picture when
    // it is counted.
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    return vorn::test::LitValues(window->GetVtkRenderWindow());
  }
} // namespace

// Segments along x at z = 0, 2, 4, 6, 8 (spacing (1, 1, 2)): the 3-D view shows
// none by default, all when switched on, and only those within 0.5 of a clipping plane.
TEST(PeakImageMapper3DPixels, SwitchAndClippingSlab)
{
  auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget3");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  window->SetSize(64, 64);
  // The renderer picks a node's mapper by this slot, so the node's mapper is registered under the
  // same one.
  window->GetRenderer()->SetMapperID(vorn::BaseRenderer::Standard3D);
  const double spacing[3] = {1, 1, 2};
  auto image = Peaks(spacing);
  auto node = NodeOf(image);
  node->SetMapper(vorn::BaseRenderer::Standard3D, vorn::PeakImageMapper3D::New());
  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(node);
  window->GetRenderer()->SetDataStorage(storage);
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());

  EXPECT_EQ(LitPixels(window), 0) << "nothing by default";
  node->SetBoolProperty("Enable3DPeaks", true);
  // The unclipped count is the reference: a slab that shows one of the five slices must light
  // fewer than this.
  const int all = LitPixels(window);
  EXPECT_GT(all, 0);

  struct Case
  {
    double z;
    bool shown;
  };
  // The slab is 0.5 to each side. At 4.0 it spans 3.5 to 4.5 and holds the segments at z = 4; at
  // 5.0 it spans 4.5 to 5.5, between those at 4 and 6. At 8.3 it spans 7.8 to 8.8 and holds z = 8;
  // at 9.0 it starts at 8.5, above the last segments.
  for (const Case c : {Case{4.0, true}, Case{5.0, false}, Case{8.3, true}, Case{9.0, false}})
  {
    vorn::Point3D origin;
    origin.Fill(0.0);
    origin[2] = c.z;
    vorn::Vector3D normal;
    normal.Fill(0.0);
    normal[2] = 5.0;
    node->SetProperty("3DClipping", vorn::ClippingProperty::New(origin, normal));
    const int lit = LitPixels(window);
    EXPECT_EQ(lit > 0, c.shown) << "clipping plane at z = " << c.z;
    if (c.shown)
    {
      EXPECT_LT(lit, all);
    }
  }
}

// Peaks only in slice 2 of five: the axial view shows them on that slice alone.
TEST(PeakImageMapper2DPixels, OnlyWithinTheSlabOfTheSlice)
{
  auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget0");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  window->SetSize(64, 64);
  const double spacing[3] = {1, 1, 2};
  auto image = Peaks(spacing, 3, 2);
  auto node = NodeOf(image);
  node->SetMapper(vorn::BaseRenderer::Standard2D, vorn::PeakImageMapper2D::New());
  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(node);
  window->GetRenderer()->SetDataStorage(storage);
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  // The slices lie 2 apart and the slab reaches 0.5, so the peaks at z = 4 cannot show on a
  // neighbouring slice. Slice 2 is the middle one, so the result does not depend on the end from
  // which the stepper counts.
  for (unsigned int slice = 0; slice < 5; ++slice)
  {
    window->GetSliceNavigationController()->GetStepper()->SetPos(slice);
    EXPECT_EQ(LitPixels(window) > 0, slice == 2) << "slice " << slice;
  }
}

// Two peaks, along x and y, in the centre voxel of a 5 x 5 x 1 image: the
// axial view draws a "+" whose four arms reach equally far from the voxel
// centre (segments centred on the voxel, not starting at it).
namespace
{
  struct Arms
  {
    // Pixels counted outwards from the centre pixel, which is itself not included.
    int right = 0, left = 0, up = 0, down = 0;
    double pixelsPerMM = 0;
  };

  /** The reach in pixels of the segments drawn from the centre voxel of a
   *  5 x 5 x 1 peak image (spacing 2) in the axial view, over an image
   *  drawn black; peaks: (component, value) pairs of that voxel. */
  Arms DrawnArms(const std::vector<std::pair<int, float>> &peaks)
  {
    Arms arms;
    auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget0");
    window->SetSize(100, 100);
    auto itkPeaks = ItkPeaks::New();
    // Six components hold two peaks per voxel: 0 to 2 are the first vector and 3 to 5 the second.
    // Component 4 is thus the y part of the second peak.
    itkPeaks->SetRegions(ItkPeaks::RegionType(ItkPeaks::SizeType{{5, 5, 1, 6}}));
    const double spacing[4] = {2, 2, 2, 1};
    itkPeaks->SetSpacing(spacing);
    itkPeaks->Allocate();
    itkPeaks->FillBuffer(0.0f);
    for (const auto &peak : peaks)
      itkPeaks->SetPixel({{2, 2, 0, peak.first}}, peak.second);
    auto image = vorn::testing::models::ModelFrom<vorn::PeakImage>(itkPeaks.GetPointer());
    auto node = NodeOf(image);
    node->SetMapper(vorn::BaseRenderer::Standard2D, vorn::PeakImageMapper2D::New());
    auto storage = vorn::StandaloneDataStorage::New();
    // Under the peaks an image drawn black: it must not hide any part of them.
    auto itkBackground = itk::Image<float, 3>::New();
    itkBackground->SetRegions(itk::Image<float, 3>::SizeType{{5, 5, 1}});
    const double spacing3[3] = {2, 2, 2};
    itkBackground->SetSpacing(spacing3);
    itkBackground->Allocate();
    itkBackground->FillBuffer(0.0f);
    // One corner voxel gives the image a range of 0 to 1. It lies 4 mm from the centre voxel along
    // both axes, far beyond the 1 mm arms, so it does not add to their reach.
    itkBackground->SetPixel({{0, 0, 0}}, 1.0f);
    vorn::Image::Pointer background;
    vorn::CastToVornImage(itkBackground.GetPointer(), background);
    auto backgroundNode = vorn::DataNode::New();
    backgroundNode->SetData(background);
    backgroundNode->SetMapper(vorn::BaseRenderer::Standard2D, vorn::ImageVtkMapper2D::New());
    vorn::ImageVtkMapper2D::SetDefaultProperties(backgroundNode);
    storage->Add(backgroundNode);
    storage->Add(node);
    vorn::BaseRenderer *renderer = window->GetRenderer();
    renderer->SetDataStorage(storage);
    vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    const vtkSmartPointer<vtkImageData> picture = vorn::test::GrabWindow(window->GetVtkRenderWindow());
    const int *dims = picture->GetDimensions();
    const auto *pixels = static_cast<const unsigned char *>(picture->GetScalarPointer());
    auto lit = [&](int x, int y)
    {
      // Pixels outside the picture count as dark, which also ends the walk in reach at the border.
      if (x < 0 || y < 0 || x >= dims[0] || y >= dims[1])
        return false;
      const unsigned char *p = pixels + 3 * (x + dims[0] * y);
      // The three colour bytes are summed, up to 765, so a segment of any colour counts as lit
      // while nearly black background does not.
      return p[0] + p[1] + p[2] > 60;
    };

    // The voxel centre on the display (VTK's display rows run upwards, like the picture's).
    vorn::Point3D centre;
    centre[0] = 4.0, centre[1] = 4.0, centre[2] = 0.0;
    vorn::Point2D display;
    EXPECT_TRUE(renderer->WorldToDisplay(centre, display));
    const int cx = static_cast<int>(display[0]), cy = static_cast<int>(display[1]);
    EXPECT_TRUE(lit(cx, cy)) << "the segments at the voxel centre";
    auto reach = [&](int dx, int dy)
    {
      int n = 0;
      // Looks at the next pixel and at one neighbour beside it, and stops when both are dark. The
      // neighbour is needed because rounding the centre to whole pixels can put the walk one pixel
      // beside the line.
      while (lit(cx + (n + 1) * dx, cy + (n + 1) * dy) || lit(cx + (n + 1) * dx + dy, cy + (n + 1) * dy + dx))
        ++n;
      return n;
    };
    arms.pixelsPerMM = 1.0 / renderer->GetScaleFactorMMPerDisplayUnit();
    arms.right = reach(1, 0), arms.left = reach(-1, 0), arms.up = reach(0, 1), arms.down = reach(0, -1);
    return arms;
  }
} // namespace

TEST(PeakImageMapper2DPixels, ACrossingIsAPlusCentredOnItsVoxel)
{
  // DrawnArms opens its own window without asking for OpenGL, so the question is settled here on a
  // separate window before it is called.
  auto window = vorn::RenderWindow::New(nullptr, "probe");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  const Arms arms = DrawnArms({{0, 1.0f}, {4, 1.0f}}); // (1, 0, 0) and (0, 1, 0)
  // Unit peaks of the smallest spacing 2: segments of 2 mm, 1 mm to each side.
  for (const int arm : {arms.right, arms.left, arms.up, arms.down})
    EXPECT_NEAR(arm, arms.pixelsPerMM, 3.0)
      << "right " << arms.right << " left " << arms.left << " up " << arms.up << " down " << arms.down;
}

// A segment that leaves the plane (here (1, 0, 1) / sqrt 2, 0.7 mm out of it
// at each end, within the slab of 1 mm) shows both halves: the one behind the
// plane is not hidden by the image slice there.
TEST(PeakImageMapper2DPixels, TheHalfBehindThePlaneShowsOverTheSlice)
{
  auto window = vorn::RenderWindow::New(nullptr, "probe");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  // Both components are 0.707, which makes a unit vector. With spacing 2 it reaches 0.707 mm
  // sideways and as far out of the plane.
  const float c = static_cast<float>(std::sqrt(0.5));
  const Arms arms = DrawnArms({{0, c}, {2, c}});
  // The peak has no y part, so the arms up and down are not compared.
  for (const int arm : {arms.right, arms.left})
    EXPECT_NEAR(arm, c * arms.pixelsPerMM, 3.0) << "right " << arms.right << " left " << arms.left;
}

// Peak vectors are world directions: on an oblique, permuted and mirrored grid
// each drawn segment is centred on its voxel's world position and runs along
// the vector as stored, not turned with the grid.
TEST(PeakImageMapper2D, SegmentsRunAlongTheWorldVectorsOnObliqueGrids)
{
  const vorn::testing::GridDirection layout = vorn::testing::ObliquePermutedDirection();
  auto itkImage = ItkPeaks::New();
  itkImage->SetRegions(ItkPeaks::RegionType(ItkPeaks::SizeType{{3, 4, 2, 3}}));
  // The smallest spacing, 1.5, is on the second axis; it sets the segment length expected below.
  const double spacing[4] = {2.0, 1.5, 2.5, 1}, origin[4] = {-12, 30, 4, 0};
  itkImage->SetSpacing(spacing);
  itkImage->SetOrigin(origin);
  itkImage->SetDirection(vorn::testing::AsItkDirection<ItkPeaks::DirectionType>(layout));
  itkImage->Allocate();
  double d[3] = {-0.80, -0.50, 0.33};
  // As written the vector is about 0.9995 long. Normalising it makes the expected segment length
  // exactly the smallest spacing.
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double &c : d)
    c /= n;
  for (itk::IndexValueType x = 0; x < 3; ++x)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType z = 0; z < 2; ++z)
        for (itk::IndexValueType c = 0; c < 3; ++c)
          itkImage->SetPixel({{x, y, z, c}}, static_cast<float>(d[c]));
  auto image = vorn::testing::models::ModelFrom<vorn::PeakImage>(itkImage.GetPointer());
  auto node = NodeOf(image);
  auto mapper = vorn::PeakImageMapper2D::New();
  mapper->SetDataNode(node);
  auto renderer = AxialViewOf(image);
  mapper->GetVtkProp(renderer);
  auto *storage = mapper->FindLocalStorage(renderer);
  ASSERT_NE(storage, nullptr);
  auto *drawn = vtkPolyData::SafeDownCast(storage->m_Mapper->GetInput());
  ASSERT_NE(drawn, nullptr);
  // One segment for each of the 3 x 4 x 2 voxels.
  ASSERT_EQ(drawn->GetNumberOfLines(), 24);

  std::vector<itk::Point<double, 4>> centres;
  for (itk::IndexValueType x = 0; x < 3; ++x)
    for (itk::IndexValueType y = 0; y < 4; ++y)
      for (itk::IndexValueType z = 0; z < 2; ++z)
      {
        centres.emplace_back();
        // The component index is 0 and the fourth coordinate is ignored later; the first three
        // give the voxel's world position, with the oblique direction applied.
        itkImage->TransformIndexToPhysicalPoint({{x, y, z, 0}}, centres.back());
      }
  const double length = 1.5; // the smallest spacing times the unit vector
  for (vtkIdType line = 0; line < drawn->GetNumberOfLines(); ++line)
  {
    double a[3], b[3];
    drawn->GetPoint(2 * line, a);
    drawn->GetPoint(2 * line + 1, b);
    double middle[3], along[3];
    for (int c = 0; c < 3; ++c)
    {
      middle[c] = 0.5 * (a[c] + b[c]);
      // Dividing by the expected length checks length and direction together. As the sign counts
      // too, the second point must lie on the side the vector points to.
      along[c] = (b[c] - a[c]) / length;
    }
    // The nearest centre is searched so that the test does not depend on the order in which voxels
    // are turned into segments.
    double nearest = 1e300;
    for (const auto &centre : centres)
      nearest = std::min(nearest, std::hypot(middle[0] - centre[0], middle[1] - centre[1], middle[2] - centre[2]));
    EXPECT_LT(nearest, 1e-4) << "segment " << line << " is centred on no voxel";
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(along[c], d[c], 1e-5) << "segment " << line;
  }
}

// A tract along the peaks of the voxels it crosses: the axial view shows the
// tract over the peaks, as over the image slice, not hidden by them.
TEST(PeakImageMapper2DPixels, TractsAreDrawnOverPeaks)
{
  auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget0");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  window->SetSize(96, 96);
  const double spacing[3] = {1, 1, 2};
  auto image = Peaks(spacing);
  // Built here rather than at the first draw, so that the polydata exists when the green colour is
  // set.
  image->ConstructPolydata();
  image->SetCustomColor(0, 255, 0);
  auto peaks = NodeOf(image);
  peaks->SetMapper(vorn::BaseRenderer::Standard2D, vorn::PeakImageMapper2D::New());
  peaks->SetFloatProperty("shape.linewidth", 3.0f);

  // One red fibre along x through the voxel centres of row y = 1 in slice z = 4.
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  // Announces seven points, so exactly seven InsertCellPoint calls must follow. They run from x =
  // -0.5 to 2.5 in steps of 0.5, across the full width of the three voxels.
  lines->InsertNextCell(7);
  for (int i = 0; i < 7; ++i)
    lines->InsertCellPoint(points->InsertNextPoint(-0.5 + 0.5 * i, 1, 4));
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  auto bundle = vorn::FiberBundle::New(polyData.GetPointer());
  bundle->SetFiberColors(255, 0, 0, 255);
  auto tract = vorn::DataNode::New();
  tract->SetData(bundle);
  // The same width as the peaks, but set as an int property where the peaks take a float. With
  // equal widths the tract can cover the peaks beneath it.
  tract->SetIntProperty("shape.linewidth", 3);

  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(tract);
  storage->Add(peaks); // added last: drawn last among equals
  window->GetRenderer()->SetDataStorage(storage);
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());
  window->GetSliceNavigationController()->GetStepper()->SetPos(2);
  ASSERT_NE(nullptr, tract->GetMapper(vorn::BaseRenderer::Standard2D)) << "the tractogram's 2-D mapper";
  // The first render places the view's camera; the second draws with it, as a window does after its first paint.
  vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
  window->GetSliceNavigationController()->GetStepper()->SetPos(1);
  vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
  window->GetSliceNavigationController()->GetStepper()->SetPos(2);
  vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
  const vtkSmartPointer<vtkImageData> picture = vorn::test::GrabWindow(window->GetVtkRenderWindow());
  const int *dims = picture->GetDimensions();
  const auto *pixels = static_cast<const unsigned char *>(picture->GetScalarPointer());
  vorn::BaseRenderer *renderer = window->GetRenderer();
  int red = 0, green = 0;
  // Peak segments reach 0.5 to each side of the voxel centres 0, 1 and 2, so all five points lie
  // on a peak as well as on the fibre, and the colour tells which was drawn on top.
  for (double x : {0.0, 0.25, 1.0, 1.25, 2.0})
  {
    vorn::Point3D on;
    on[0] = x, on[1] = 1, on[2] = 4;
    vorn::Point2D display;
    ASSERT_TRUE(renderer->WorldToDisplay(on, display));
    const unsigned char *p = pixels + 3 * (static_cast<int>(display[0]) + dims[0] * static_cast<int>(display[1]));
    // The two conditions exclude each other, and a pixel that is neither clearly red nor clearly
    // green counts for neither.
    red += p[0] > 150 && p[1] < 100 ? 1 : 0;
    green += p[1] > 150 && p[0] < 100 ? 1 : 0;
  }
  EXPECT_EQ(5, red) << green << " points show the peaks instead";
  // The peaks of the other rows are drawn.
  vorn::Point3D other;
  // Row y = 0 has peaks but no fibre. Green here shows that the peaks were drawn at all, without
  // which the red points would prove nothing.
  other[0] = 1, other[1] = 0, other[2] = 4;
  vorn::Point2D display;
  ASSERT_TRUE(renderer->WorldToDisplay(other, display));
  const unsigned char *p = pixels + 3 * (static_cast<int>(display[0]) + dims[0] * static_cast<int>(display[1]));
  EXPECT_GT(p[1], 150);
}
