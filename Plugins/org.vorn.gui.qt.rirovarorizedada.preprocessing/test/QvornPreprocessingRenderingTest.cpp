// The gradient point sets on screen: the b = 1000 shell shows as blue spheres in a 3-D window.
#include "vornPreprocessingPluginTest.h"

#include "vornRenderingTestHelper.h"
#include "vornTestRequireRendering.h"

#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>

#include <memory>

namespace
{
  namespace data = vorn::PreprocessingTestData;
  using PreprocessingRendering = vorn::PreprocessingPluginTest;
} // namespace

TEST_F(PreprocessingRendering, ShellPointsShowBlueIn3D)
{
  data::Grid grid;
  grid.size = {{20, 20, 20}};
  auto dwi = Pick(data::Dwi(grid, data::Shell(12)), "dwi");
  Click("m_ShowGradientsButton");
  auto shell = harness.GetDataStorage()->GetNamedDerivedNode("dwi_Shell_1000", dwi, true);
  ASSERT_NE(nullptr, shell);

  // Stays null when the helper's constructor reports that rendering is impossible here. The macro
  // below then ends the test with the reason kept in whyNot.
  std::unique_ptr<vorn::RenderingTestHelper> helper;
  std::string whyNot;
  try
  {
    helper = std::make_unique<vorn::RenderingTestHelper>(200, 200);
  }
  catch (const vorn::TestNotRunException &e)
  {
    whyNot = e.GetDescription();
  }
  VORN_REQUIRE_RENDERING_OR_SKIP(helper != nullptr, whyNot);

  // The same data and display properties in the helper's own storage.
  auto node = vorn::DataNode::New();
  node->SetData(shell->GetData());
  node->SetProperty("color", shell->GetProperty("color"));
  node->SetProperty("pointsize", shell->GetProperty("pointsize"));
  helper->SetMapperIDToRender3D();
  helper->AddNodeToStorage(node);
  ASSERT_TRUE(helper->Render());

  vtkRenderWindow *window = helper->GetVtkRenderWindow();
  auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
  // Reads the whole 200 x 200 window as RGB triples. The fifth argument, 0, selects the back
  // buffer.
  window->GetPixelData(0, 0, 199, 199, 0, pixels);
  int blue = 0, other = 0;
  for (vtkIdType i = 0; i < pixels->GetNumberOfTuples(); ++i)
  {
    const unsigned char r = pixels->GetValue(3 * i), g = pixels->GetValue(3 * i + 1), b = pixels->GetValue(3 * i + 2);
    // Blue must be bright and at least three times as strong as red and green: (0, 0, 200) counts,
    // since 0 < 66. A dark pixel such as (40, 40, 50) falls into neither group, so a dark
    // background and faint edges do not matter.
    if (b > 60 && r < b / 3 && g < b / 3)
      ++blue;
    else if (r > 60 || g > 60)
      ++other;
  }
  EXPECT_GT(blue, 50);
  // A single bright red, green or white pixel fails the test, so nothing but the blue spheres may
  // be visible.
  EXPECT_EQ(0, other);
}
