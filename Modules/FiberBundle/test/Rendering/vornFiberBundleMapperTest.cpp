/*
 * Checks what the 2-D and 3-D fiber bundle mappers make of a node's data and properties. A test
 * typically builds a node, changes properties, lets the mapper generate and then reads the VTK
 * objects kept in the renderer's local storage; only the pixel test draws and counts pixels.
 * Regeneration is observed through modified times, so a stamp that stays equal means the work was
 * skipped. In the longer tests node, mapper and slice positions carry over from one block to the
 * next, so the order of the steps matters.
 */
#include "../vornFiberBundleTestHelpers.h"
#include "vornBoolProperty.h"
#include "vornClippingProperty.h"
#include "vornColorProperty.h"
#include "vornFiberBundleMapper2D.h"
#include "vornFiberBundleMapper3D.h"
#include "vornFloatProperty.h"
#include "vornImage.h"
#include "vornIntProperty.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"

#include "vornTestCapturingLogBackend.h"
#include "vornTestGrabWindow.h"
#include "vornTestRequireRendering.h"

#include <itkImage.h>
#include <vtkNew.h>
#include <vtkTransform.h>
#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

using namespace vorn::testing;

namespace
{
  vorn::DataNode::Pointer MakeNode(const std::vector<Fiber> &fibers)
  {
    auto node = vorn::DataNode::New();
    node->SetData(MakeBundle(fibers));
    return node;
  }

  /** A 10 x 10 x 10 grid of 1 mm voxels at the origin: the views' world geometry. */
  vorn::TimeGeometry::Pointer Grid()
  {
    // The image only carries the geometry, so no voxel value is set.
    auto image = vorn::Image::New();
    const unsigned int size[3] = {10, 10, 10};
    image->Initialize(vorn::MakePixelType<itk::Image<float, 3>>(1), 3, size);
    return image->GetTimeGeometry();
  }

  // Does not filter by level: an empty result means that the backend recorded nothing at all.
  std::vector<std::string> InfoMessages(const CapturingLogBackend &log)
  {
    std::vector<std::string> messages;
    for (const auto &record : log.Records())
      messages.push_back(record.message);
    return messages;
  }

  // The stamp belongs to one renderer's local storage, which is what lets a test tell a
  // regenerated view from an untouched one.
  itk::ModifiedTimeType LastUpdate(vorn::FiberBundleMapper2D *mapper, vorn::RenderWindow *window)
  {
    return mapper->FindLocalStorage(window->GetRenderer())->m_LastUpdateTime.GetMTime();
  }

  /** Pixels that are not background after drawing the window. */
  int LitPixels(vorn::RenderWindow *window)
  {
    // The update has to be immediate, because the pixels are counted right after it; a merely
    // requested one could leave an older frame in the window.
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    return vorn::test::LitValues(window->GetVtkRenderWindow());
  }
} // namespace

// Thickness 2 with slices 1 mm thick keeps what lies within 2 mm of the slice.
TEST(FiberBundleMapper2DPixels, ShowsTheSlabAroundTheSlice)
{
  // The fiber lies parallel to the slice at height z, so it is either wholly inside the slab or
  // wholly outside.
  struct Case
  {
    double z;
    bool shown;
  };
  // Around the slice z = 5 the slab runs from 3 to 7: 6.5 and 3.5 are 1.5 mm away and show, 7.5
  // and 2.4 are 2.5 and 2.6 mm away and do not.
  for (const Case c : {Case{6.5, true}, Case{3.5, true}, Case{7.5, false}, Case{2.4, false}})
  {
    auto window = vorn::RenderWindow::New(nullptr, "fiber2d.pixels");
    std::string detail;
    VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
    window->SetSize(64, 64);
    auto storage = vorn::StandaloneDataStorage::New();
    auto node = MakeNode({{{0, 5, c.z}, {9, 5, c.z}}});
    node->SetFloatProperty("Fiber2DSliceThickness", 2.0f);
    storage->Add(node);
    window->GetRenderer()->SetDataStorage(storage);
    vorn::RenderingManager::GetInstance()->InitializeViews(Grid());
    // Comes after InitializeViews, which sets up the slices from the grid and would otherwise
    // replace the position chosen here.
    window->GetSliceNavigationController()->GetStepper()->SetPos(5); // the slice z = 5
    ASSERT_NEAR(window->GetSliceNavigationController()->GetCurrentPlaneGeometry()->GetNormal().GetNorm(), 1.0, 1e-9);
    EXPECT_EQ(LitPixels(window) > 0, c.shown) << "fiber at z = " << c.z;
  }
}

TEST(FiberBundleMapper2D, RegeneratesOnlyWhatChanged)
{
  auto node = MakeNode({{{0, 5, 5}, {9, 5, 5}}});
  auto *mapper = dynamic_cast<vorn::FiberBundleMapper2D *>(node->GetMapper(vorn::Mapper::Standard2D));
  ASSERT_NE(mapper, nullptr);
  auto a = vorn::RenderWindow::New(nullptr, "fiber2d.a");
  auto b = vorn::RenderWindow::New(nullptr, "fiber2d.b");
  vorn::RenderingManager::GetInstance()->InitializeViews(Grid());
  mapper->Update(a->GetRenderer());
  mapper->Update(b->GetRenderer());
  const auto firstA = LastUpdate(mapper, a), firstB = LastUpdate(mapper, b);
  // Proves that the first Update generated something; without this, the equality below would also
  // hold for a mapper that does nothing.
  EXPECT_GT(firstA, 0u);
  mapper->Update(a->GetRenderer());
  EXPECT_EQ(LastUpdate(mapper, a), firstA) << "nothing changed";

  // A slice move regenerates that view only.
  a->GetSliceNavigationController()->GetStepper()->Next();
  // Both views are updated although only one moved, since an unchanged stamp in b says something
  // only after b had its chance to regenerate.
  mapper->Update(a->GetRenderer());
  mapper->Update(b->GetRenderer());
  const auto movedA = LastUpdate(mapper, a);
  EXPECT_GT(movedA, firstA);
  EXPECT_EQ(LastUpdate(mapper, b), firstB);
  // The planes as they cut the fibres: the view presses the fibres onto its
  // plane (the actor's user matrix) and moves the planes with them.
  auto *storageA = mapper->FindLocalStorage(a->GetRenderer());
  auto *planes = storageA->m_Mapper->GetClippingPlanes();
  ASSERT_EQ(planes->GetNumberOfItems(), 2);
  ASSERT_NE(storageA->m_Actor->GetUserMatrix(), nullptr);
  // Undoes the flattening, so that the planes can be compared with slice positions in world
  // millimetres.
  vtkNew<vtkTransform> back;
  back->SetMatrix(storageA->m_Actor->GetUserMatrix());
  back->Inverse();
  double origin0[3], normal0[3], origin1[3];
  back->TransformPoint(planes->GetItem(0)->GetOrigin(), origin0);
  // The transform may change the normal's length, so only the sign of its z part is checked below.
  // VTK keeps the side a clipping normal points to: the upper plane at 7 points down, towards the
  // slice.
  back->TransformNormal(planes->GetItem(0)->GetNormal(), normal0);
  back->TransformPoint(planes->GetItem(1)->GetOrigin(), origin1);
  EXPECT_NEAR(origin0[2], 6.0 + 1.0, 1e-9) << "slice 6, thickness 1";
  EXPECT_NEAR(normal0[2] / std::abs(normal0[2]), -1.0, 1e-9);
  EXPECT_NEAR(origin1[2], 6.0 - 1.0, 1e-9);

  // A line width that one view picks up (here at a slice move) regenerates every view.
  node->SetIntProperty("shape.linewidth", 3);
  // View a goes from slice 6 to 7 while b stays where it was, so b's newer stamp can only come
  // from the changed width.
  a->GetSliceNavigationController()->GetStepper()->Next();
  mapper->Update(a->GetRenderer());
  mapper->Update(b->GetRenderer());
  EXPECT_GT(LastUpdate(mapper, b), firstB);
  EXPECT_EQ(mapper->FindLocalStorage(b->GetRenderer())->m_Actor->GetProperty()->GetLineWidth(), 3.0f);

  // Missing width: lines of width 1, not 0.
  node->GetPropertyList()->RemoveProperty("shape.linewidth");
  // Back from slice 7 to 6: the move makes this view regenerate and so notice that the width is
  // gone.
  a->GetSliceNavigationController()->GetStepper()->Previous();
  mapper->Update(a->GetRenderer());
  EXPECT_EQ(mapper->FindLocalStorage(a->GetRenderer())->m_Actor->GetProperty()->GetLineWidth(), 1.0f);

  // A missing property is reported once, not at every render; an invisible node reads nothing.
  node->GetPropertyList()->RemoveProperty("Fiber2DfadeEFX");
  {
    CapturingLogBackend log;
    mapper->Update(b->GetRenderer());
    // Comparing the whole list also rules out a second message beside the expected one.
    EXPECT_EQ(InfoMessages(log), std::vector<std::string>{"FIBER2D SLICE FADE EFX PROPERTY ERROR"});
  }
  {
    // A new backend in its own block starts without records, so the message captured above cannot
    // count here.
    CapturingLogBackend log;
    mapper->Update(b->GetRenderer());
    mapper->Update(a->GetRenderer());
    EXPECT_TRUE(InfoMessages(log).empty()) << "said once per node and mapper";
  }
  node->SetVisibility(false, b->GetRenderer());
  // Both views move, so b has a reason to regenerate and its visibility alone must hold it back.
  a->GetSliceNavigationController()->GetStepper()->Next();
  b->GetSliceNavigationController()->GetStepper()->Next();
  // Taken after the move and before the update, so the comparison covers just the hidden view's
  // Update.
  const auto hiddenB = LastUpdate(mapper, b);
  CapturingLogBackend log;
  mapper->Update(b->GetRenderer());
  EXPECT_TRUE(InfoMessages(log).empty());
  EXPECT_EQ(LastUpdate(mapper, b), hiddenB);
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  EXPECT_NE(bundle->GetFiberPolyData()->GetPointData()->GetArray("FIBER_COLORS"), nullptr);
}

TEST(FiberBundleMapper3D, DefaultsInTableOrder)
{
  auto node = vorn::DataNode::New();
  vorn::FiberBundleMapper3D::SetDefaultProperties(node);
  const std::vector<std::pair<std::string, std::string>> expected = {
    {"3DClipping", "ClippingProperty"}, {"3DClippingPlaneId", "IntProperty"},
    {"3DClippingPlaneFlip", "BoolProperty"}, {"opacity", "FloatProperty"},
    {"color", "ColorProperty"}, {"pickable", "BoolProperty"},
    {"shape.linewidth", "IntProperty"}, {"shape.tuberadius", "FloatProperty"},
    {"shape.tubesides", "IntProperty"}, {"shape.ribbonwidth", "FloatProperty"},
    {"light.ambient", "FloatProperty"}, {"light.diffuse", "FloatProperty"},
    {"light.specular", "FloatProperty"}, {"light.specularpower", "FloatProperty"},
    {"light.ambientcolor", "ColorProperty"}, {"light.diffusecolor", "ColorProperty"},
    {"light.specularcolor", "ColorProperty"}};
  // The null check is an ASSERT because the next line dereferences the property.
  for (const auto &[key, type] : expected)
  {
    ASSERT_NE(node->GetProperty(key), nullptr) << key;
    EXPECT_STREQ(node->GetProperty(key)->GetNameOfClass(), type.c_str()) << key;
  }
  // 17 listed defaults and 2 more make 19, so a default added to the mapper must be added to this
  // table too.
  EXPECT_EQ(node->GetPropertyList()->GetMap()->size(), expected.size() + 2) << "and visible, layer";
  const std::vector<std::pair<std::string, std::string>> values = {
    {"3DClippingPlaneId", "-1"}, {"shape.linewidth", "1"}, {"shape.tubesides", "15"},
    {"light.ambient", "0.05"}, {"light.diffuse", "0.9"}, {"light.specularpower", "16"}, {"color", "1 1 1"}};
  for (const auto &[key, value] : values)
    EXPECT_EQ(node->GetProperty(key)->GetValueAsString(), value) << key;
  EXPECT_FALSE(dynamic_cast<vorn::ClippingProperty *>(node->GetProperty("3DClipping"))->GetClippingEnabled());
}

TEST(FiberBundleMapper3D, ShapesLightAndClipping)
{
  const std::vector<Fiber> fibers = {{{0, 0, 0}, {1, 0, 4}, {2, 0, 8}}, {{0, 1, 2}, {3, 1, 6}}};
  auto node = MakeNode(fibers);
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  auto mapper = vorn::FiberBundleMapper3D::New();
  mapper->SetDataNode(node);
  auto renderer = vorn::BaseRenderer::New("fiber3d");
  // Calls the generation step directly with a renderer that was given no window, so this test
  // draws nothing.
  auto generate = [&] { mapper->GenerateDataForRenderer(renderer); };
  generate();
  // The fibers have 3 and 2 points; the cases below multiply this 5.
  EXPECT_EQ(mapper->GetPolyData()->GetNumberOfPoints(), 5) << "plain lines";

  struct Case
  {
    float radius;
    int sides;
    float ribbon;
    vtkIdType pointsPerPoint;
  };
  // Two sides are raised to 3, the fewest a tube can have, giving 15 points. Radius 0 with a
  // ribbon width gives a ribbon of 2 points each, 10 in all. With both set the tube wins: 4 sides,
  // 20 points.
  for (const Case c : {Case{0.5f, 2, 0.0f, 3}, Case{0.0f, 6, 1.0f, 2}, Case{0.5f, 4, 1.0f, 4}})
  {
    const auto before = bundle->GetUpdateTime3D().GetMTime();
    node->SetFloatProperty("shape.tuberadius", c.radius);
    node->SetIntProperty("shape.tubesides", c.sides);
    node->SetFloatProperty("shape.ribbonwidth", c.ribbon);
    generate();
    EXPECT_GT(bundle->GetUpdateTime3D().GetMTime(), before) << "a shape change advances the 3-D time";
    EXPECT_EQ(mapper->GetPolyData()->GetNumberOfPoints(), 5 * c.pointsPerPoint) << c.radius << " " << c.ribbon;
  }
  // Generating again with the same shape must leave the time alone, or each render would rebuild
  // the tubes.
  const auto settled = bundle->GetUpdateTime3D().GetMTime();
  generate();
  EXPECT_EQ(bundle->GetUpdateTime3D().GetMTime(), settled);

  vtkProperty *light = mapper->FindLocalStorage(renderer)->m_Actor->GetProperty();
  node->SetFloatProperty("light.specularpower", 200.0f);
  node->SetFloatProperty("light.ambient", 0.3f);
  node->GetPropertyList()->RemoveProperty("light.diffuse");
  node->SetFloatProperty("opacity", 0.5f);
  generate();
  // VTK limits the specular power to 128, so the 200 set above is cut.
  EXPECT_EQ(light->GetSpecularPower(), 128.0);
  // With its property removed, diffuse takes the ambient value 0.3 set above, not the default 0.9.
  EXPECT_FLOAT_EQ(light->GetDiffuse(), 0.3f);
  EXPECT_FLOAT_EQ(light->GetOpacity(), 0.5f);

  // The plane takes effect at the next regeneration; it keeps its normal's side.
  vorn::Point3D origin;
  origin.Fill(0.0);
  origin[2] = 5.0;
  vorn::Vector3D normal;
  normal.Fill(0.0);
  normal[2] = 1.0;
  node->SetProperty("3DClipping", vorn::ClippingProperty::New(origin, normal));
  // Fetched once and used to the end of the test, which relies on the local storage keeping the
  // same VTK mapper across regenerations.
  vtkOpenGLPolyDataMapper *polyMapper = mapper->FindLocalStorage(renderer)->m_Mapper;
  for (bool flip : {false, true})
  {
    node->SetBoolProperty("3DClippingPlaneFlip", flip);
    // Advances the 3-D time by hand, because setting the clipping properties is not relied on to
    // trigger a regeneration.
    bundle->GetUpdateTime3D().Modified();
    generate();
    // Still 1 on the second pass: the flipped plane replaces the earlier one instead of joining
    // it.
    ASSERT_EQ(polyMapper->GetClippingPlanes()->GetNumberOfItems(), 1);
    vtkPlane *plane = polyMapper->GetClippingPlanes()->GetItem(0);
    const double above[3] = {0, 0, 6}, below[3] = {0, 0, 4};
    // Only the sign counts: z = 6 lies 1 above the plane at 5 and is positive, z = 4 is negative,
    // and the flip swaps the two.
    EXPECT_EQ(plane->EvaluateFunction(const_cast<double *>(above)) > 0, !flip);
    EXPECT_EQ(plane->EvaluateFunction(const_cast<double *>(below)) > 0, flip);
  }
  // Without "3DClipping" the defaults come back: no plane.
  node->GetPropertyList()->RemoveProperty("3DClipping");
  bundle->GetUpdateTime3D().Modified();
  generate();
  // The collection itself must still exist, only empty, as its count is read without a null check.
  EXPECT_EQ(polyMapper->GetClippingPlanes()->GetNumberOfItems(), 0);
  EXPECT_NE(dynamic_cast<vorn::ClippingProperty *>(node->GetProperty("3DClipping")), nullptr);
}

TEST(FiberBundleMapper3D, OtherDataIsNotDrawn)
{
  auto node = vorn::DataNode::New();
  node->SetData(vorn::Image::New());
  auto mapper = vorn::FiberBundleMapper3D::New();
  mapper->SetDataNode(node);
  auto renderer = vorn::BaseRenderer::New("fiber3d.other");
  // The node holds an image, so generating must return without a bundle to work on and leave no
  // poly data behind.
  mapper->GenerateDataForRenderer(renderer);
  EXPECT_EQ(mapper->GetPolyData(), nullptr);
}
