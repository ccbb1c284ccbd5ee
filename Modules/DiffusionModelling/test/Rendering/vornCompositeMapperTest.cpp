/*
 * Checks a mapper that joins an image slice and ODF glyphs, first through its interface and then
 * through rendered pixels. The first test compares what the composite returns with what its two
 * inner mappers return for the same renderer. The second drives a whole render window through node
 * properties, isolating the slice and then the glyphs, and measures the centre glyph. Picture and
 * Lit both force a render before they read the window, so each reading reflects the properties set
 * just before it.
 */
#include "vornOdfMapperTestFixtures.h"

#include "vornCompositeMapper.h"
#include "vornCopyImageMapper2D.h"
#include "vornOdfImage.h"
#include "vornRenderWindow.h"
#include "vornRenderingManager.h"
#include "vornStandaloneDataStorage.h"
#include "vornOdfScaleByProperty.h"
#include "vornTensorImage.h"
#include "vornTestGrabWindow.h"
#include "vornTestRequireRendering.h"

#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>

#include <algorithm>

namespace
{
  using namespace vorn::testing::odf;
}

TEST(CompositeMapper, ImageSliceUnderTheGlyphs)
{
  // The values cycle through 1, 2, 3 over the directions, so the ODF is not flat.
  auto image = Model<vorn::OdfImage, itk::Vector<float, 252>>({{3, 3, 3}}, {{1, 1, 1}}, [](auto &) {
    return Values<252>([](unsigned int d) { return 1.0f + d % 3; });
  });
  auto node = NodeOf<vorn::CompositeMapper::OdfMapperType>(image);
  auto composite = vorn::CompositeMapper::New();
  EXPECT_STREQ(composite->GetNameOfClass(), "CompositeMapper");
  const auto hierarchy = composite->GetImageMapper()->GetClassHierarchy();
  // An assertion rather than an expectation, because the next lines index the first two entries.
  ASSERT_GE(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "CopyImageMapper2D");
  EXPECT_EQ(hierarchy[1], "ImageVtkMapper2D");

  composite->SetDataNode(node);
  // The times are taken after the first SetDataNode, so the comparison covers only the repeated
  // call with the same node.
  const auto imageTime = composite->GetImageMapper()->GetMTime();
  const auto odfTime = composite->GetOdfMapper()->GetMTime();
  composite->SetDataNode(node);
  EXPECT_EQ(composite->GetImageMapper()->GetMTime(), imageTime) << "the same node changes nothing";
  EXPECT_EQ(composite->GetOdfMapper()->GetMTime(), odfTime);
  EXPECT_TRUE(composite->IsLODEnabled(nullptr));

  auto renderer = ViewOf(image);
  composite->Update(renderer);
  auto *assembly = vtkPropAssembly::SafeDownCast(composite->GetVtkProp(renderer));
  ASSERT_NE(assembly, nullptr);
  vtkPropCollection *parts = assembly->GetParts();
  ASSERT_EQ(parts->GetNumberOfItems(), 2);
  EXPECT_EQ(parts->GetItemAsObject(0), composite->GetOdfMapper()->GetVtkProp(renderer)) << "glyphs first";
  vtkProp *slice = composite->GetImageMapper()->GetVtkProp(renderer);
  EXPECT_EQ(parts->GetItemAsObject(1), slice);
  EXPECT_NE(composite->GetVtkProp(renderer), assembly) << "a new assembly per call";

  // HasVtkProp answers as the ODF mapper.
  EXPECT_EQ(composite->HasVtkProp(slice, renderer), composite->GetOdfMapper()->HasVtkProp(slice, renderer));
  // The slice is a part of the assembly, yet the answer is false: only props of the ODF mapper are
  // recognised, as the glyph check below confirms.
  EXPECT_FALSE(composite->HasVtkProp(slice, renderer));
  vtkProp *glyphs = composite->GetOdfMapper()->GetVtkProp(renderer);
  EXPECT_TRUE(composite->HasVtkProp(glyphs, renderer));
}

namespace
{
  vtkSmartPointer<vtkImageData> Picture(vorn::RenderWindow *window)
  {
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    return vorn::test::GrabWindow(window->GetVtkRenderWindow());
  }

  int Lit(vorn::RenderWindow *window)
  {
    vorn::RenderingManager::GetInstance()->ForceImmediateUpdate(window->GetVtkRenderWindow());
    return vorn::test::LitValues(window->GetVtkRenderWindow());
  }

  // Lit pixels of the picture's row and column through its centre glyph.
  std::pair<int, int> CentreRuns(vtkImageData *picture)
  {
    // Counts outward from the centre pixel in both directions, the centre itself belonging to the
    // rightward and upward runs so that it is counted once. In a picture 200 wide, cx is 100;
    // pixels 85 to 114 lit give 15 to the right and 15 to the left, width 30. Each run stops at
    // the first black pixel, so neighbouring glyphs must not touch the centre one and the
    // background must be black.
    const int *dims = picture->GetDimensions();
    const auto lit = [&](int x, int y) {
      const auto *p = static_cast<unsigned char *>(picture->GetScalarPointer(x, y, 0));
      return p[0] > 0 || p[1] > 0 || p[2] > 0;
    };
    const int cx = dims[0] / 2, cy = dims[1] / 2;
    int width = 0, height = 0;
    for (int x = cx; x < dims[0] && lit(x, cy); ++x)
      ++width;
    for (int x = cx - 1; x >= 0 && lit(x, cy); --x)
      ++width;
    for (int y = cy; y < dims[1] && lit(cx, y); ++y)
      ++height;
    for (int y = cy - 1; y >= 0 && lit(cx, y); --y)
      ++height;
    return {width, height};
  }
} // namespace

// A 5 x 5 x 1 tensor image diag(3, 1, 1) 1e-3 in the axial view: glyphs about
// three times wider along x than along y; without "VisibleOdfs_T" the slice alone.
TEST(CompositeMapperPixels, TensorGlyphsOverTheSlice)
{
  // Without usable OpenGL the test is skipped, before anything is rendered.
  auto window = vorn::RenderWindow::New(nullptr, "stdmulti.widget0");
  std::string detail;
  VORN_REQUIRE_RENDERING_OR_SKIP(window->SupportsOpenGL(detail), detail);
  window->SetSize(200, 200);
  auto image = Model<vorn::TensorImage, Tensor>({{5, 5, 1}}, {{1, 1, 1}},
                                                [](auto &) { return MakeTensor(3e-3f, 0, 0, 1e-3f, 0, 1e-3f); });
  auto node = vorn::DataNode::New();
  node->SetData(image); // the model factory's mappers and defaults
  // Confirms that the node got its mapper from the registered factory, since the pixel checks
  // below depend on the composite being in use.
  ASSERT_STREQ(node->GetMapper(vorn::BaseRenderer::Standard2D)->GetNameOfClass(), "CompositeMapper");
  auto storage = vorn::StandaloneDataStorage::New();
  storage->Add(node);
  window->GetRenderer()->SetDataStorage(storage);
  vorn::RenderingManager::GetInstance()->InitializeViews(image->GetTimeGeometry());

  // The slice alone.
  const int sliceOnly = Lit(window);
  EXPECT_GT(sliceOnly, 0);

  // Glyphs alone: the slice made transparent, no GFA scaling, glyphs apart.
  node->SetFloatProperty("opacity", 0.0f);
  // Zero lit pixels proves that the background is black and the slice gone, so whatever lights up
  // from here on belongs to the glyphs.
  EXPECT_EQ(Lit(window), 0);
  node->SetBoolProperty("VisibleOdfs_T", true);
  auto scaleBy = vorn::OdfScaleByProperty::New();
  // Removes scaling by a per-voxel measure, leaving the glyph size to "Scaling".
  scaleBy->SetScaleByNothing();
  node->SetProperty("ScaleBy", scaleBy);
  node->SetFloatProperty("Scaling", 0.6f);
  node->SetBoolProperty("DiffusionCore.Rendering.OdfVtkMapper.SwitchTensorView", false);
  auto picture = Picture(window);
  const auto runs = CentreRuns(picture);
  // Guards the division below; a height of 0 would mean that no glyph covers the centre column.
  ASSERT_GT(runs.second, 0);
  const double ratio = static_cast<double>(runs.first) / runs.second;
  // The diffusivities 3e-3 and 1e-3 suggest a ratio of 3; the band leaves room for whole-pixel
  // extents. At a height of 10 pixels, widths from 24 to 36 pass.
  EXPECT_GT(ratio, 2.3) << runs.first << " x " << runs.second;
  EXPECT_LT(ratio, 3.7) << runs.first << " x " << runs.second;
}
