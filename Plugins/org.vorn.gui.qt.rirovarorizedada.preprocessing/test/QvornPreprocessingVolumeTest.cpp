// Volume extraction, removal, reduction and merging.
#include "vornPreprocessingPluginTest.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornRenderingManager.h"
#include "vornTestCapturingLogBackend.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

namespace
{
  namespace data = vorn::PreprocessingTestData;
  using Helper = vorn::DiffusionPropertyHelper;
  using PreprocessingVolumes = vorn::PreprocessingPluginTest;

  // Reads the value of volume v at one voxel. The vector image holds one component per volume, so
  // v must be below the number of volumes; nothing checks it here.
  short Voxel(vorn::Image *image, unsigned int x, unsigned int y, unsigned int z, unsigned int v)
  {
    return Helper::GetItkVectorImage(image)->GetPixel({{x, y, z}})[v];
  }
} // namespace

TEST_F(PreprocessingVolumes, ExtractsVolumesAndBaselines)
{
  // Three baselines (values 100, 200, 600 at every voxel) between two weighted volumes.
  const std::vector<data::Vector> directions{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 0}}};
  // The values make a wrong average visible: the baselines have a mean of 300 but a median of 200,
  // and including the weighted volumes 7 and 9 would give about 183.
  const short baseline[5] = {100, 7, 200, 9, 600};
  // Adding x makes the value depend on the position, so a result read at the wrong voxel column
  // shows.
  auto node = Pick(data::Dwi({}, directions, 1000, [&](unsigned x, unsigned, unsigned, unsigned v)
                             { return short(baseline[v] + x); }),
                   "dwi");
  // The volume box has not been touched, so the first click extracts volume 0, as the name of the
  // child says.
  Click("m_ExtractGradientButton");
  auto *first = ChildImage(node, "dwi_direction-0");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(3u, first->GetDimension());
  // A single volume is a plain image: it must not carry the properties that would make it count as
  // diffusion-weighted.
  EXPECT_TRUE(first->GetPropertyList()->GetMap()->empty() || !Helper::IsDiffusionWeightedImage(first));
  Control<QSpinBox>("m_ExtractGradientBox")->setValue(3);
  Click("m_ExtractGradientButton");
  ASSERT_NE(nullptr, ChildImage(node, "dwi_direction-3"));

  Click("m_ButtonExtractB0");
  auto *mean = ChildImage(node, "dwi_B0");
  ASSERT_NE(nullptr, mean);
  itk::Image<short, 3>::Pointer itkMean;
  vorn::CastToItkImage(mean, itkMean);
  // (100 + 200 + 600) / 3 = 300, plus x = 2 gives 302.
  EXPECT_EQ(300 + 2, itkMean->GetPixel({{2, 0, 0}}));

  // The box switches from the average to a series of all baselines. The series has its own name,
  // so the averaged node is still found beside it.
  Control<QCheckBox>("m_CheckExtractAll")->setChecked(true);
  Click("m_ButtonExtractB0");
  auto *all = ChildImage(node, "dwi_B0_ALL");
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(4u, all->GetDimension());
  EXPECT_EQ(3u, all->GetDimension(3));
  // The three baselines are laid out as time steps, and the global time navigation must have been
  // given them as well.
  EXPECT_EQ(3u, all->GetTimeSteps());
  EXPECT_EQ(3u, vorn::RenderingManager::GetInstance()->GetTimeNavigationController()->GetInputWorldTimeGeometry()->CountTimeSteps());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

TEST_F(PreprocessingVolumes, RemovesOneVolume)
{
  // 31 volumes: one baseline and 30 directions.
  auto node = Pick(data::Dwi({}, data::Shell(30)), "dwi");
  Control<QSpinBox>("m_RemoveGradientBox")->setValue(5);
  Click("m_RemoveGradientButton");
  auto *removed = ChildImage(node, "dwi_removedgradients");
  ASSERT_NE(nullptr, removed);
  EXPECT_EQ(30u, Helper::GetGradientContainer(removed)->Size());
  // The gradient list and the pixel data have to shrink together, or directions and values would
  // no longer match.
  EXPECT_EQ(30u, removed->GetPixelType(0).GetNumberOfComponents());
  // Volume 4 lies before the removed one and keeps its place, while the old volume 6 moves down to
  // index 5.
  EXPECT_EQ(1000 * 4 + 111, Voxel(removed, 1, 1, 1, 4));
  EXPECT_EQ(1000 * 6 + 111, Voxel(removed, 1, 1, 1, 5));
  const auto &map = Helper::GetBValueMap(removed);
  // The map of volume indices must be rebuilt too: 30 volumes remain, so the last index is 29 and
  // no longer 30.
  EXPECT_EQ(29u, map.at(1000).size());
  EXPECT_EQ(29u, map.at(1000).back());

  // The only volume cannot be removed: a message, nothing added.
  auto single = Pick(data::Dwi({}, {{{1, 0, 0}}}), "single");
  const unsigned int before = NodeCount();
  Click("m_RemoveGradientButton");
  EXPECT_EQ(before, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Remove gradient volume failed:", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("No channels remaining!"));
}

TEST_F(PreprocessingVolumes, ReducesDirectionsPerShell)
{
  // Five baselines and one more inserted below make six, followed by the 30 directions without a
  // baseline of their own. The shell therefore starts at index 6, which the comparison further
  // down relies on.
  std::vector<data::Vector> directions(5, data::Vector{{0, 0, 0}});
  for (const auto &g : data::Shell(30, 1.0, false))
    directions.push_back(g);
  directions.insert(directions.begin() + 3, data::Vector{{0, 0, 0}}); // 6 baselines
  auto node = Pick(data::Dwi({}, directions), "dwi");
  auto *table = Control<QTableWidget>("m_B_ValueMap_TableWidget");
  // The counts in the table are left as filled in, so every volume is kept. The name of the result
  // lists the counts per b-value: 6 and 30.
  Click("m_ReduceGradientsButton");
  auto *same = ChildImage(node, "dwi_6_30");
  ASSERT_NE(nullptr, same);
  EXPECT_EQ(36u, Helper::GetGradientContainer(same)->Size());

  // Row 1 is the shell and row 0 the baselines; column 1 holds the number of volumes to keep.
  table->item(1, 1)->setText("15");
  // Keeping the first N makes the selection predictable, so it can be compared with the input
  // order.
  Control<QCheckBox>("m_KeepFirstNBox")->setChecked(true);
  Click("m_ReduceGradientsButton");
  auto *reduced = ChildImage(node, "dwi_6_15");
  ASSERT_NE(nullptr, reduced);
  EXPECT_EQ(21u, Helper::GetGradientContainer(reduced)->Size());
  // The first 15 directions of the shell, in order, after the baselines.
  const auto &map = Helper::GetBValueMap(reduced);
  ASSERT_EQ(15u, map.at(1000).size());
  const auto *kept = Helper::GetGradientContainer(reduced);
  for (unsigned int k = 0; k < 15; ++k)
  {
    const auto g = kept->ElementAt(map.at(1000)[k]);
    const auto &expected = directions[6 + k];
    EXPECT_NEAR(expected[0], g[0], 1e-9) << k;
    EXPECT_NEAR(expected[2], g[2], 1e-9) << k;
  }
  // The input stays selected after the reduction, so the table must show its full counts again and
  // not the 15 typed before.
  EXPECT_EQ("30", table->item(1, 1)->text());
  EXPECT_EQ("6", table->item(0, 1)->text());

  // Counts that are no whole number, or more than the shell holds, are refused.
  struct Case
  {
    const char *b0;
    const char *shell;
    const char *message;
  };
  // Each row gives the two counts and the one message expected for them. 31 is refused because the
  // shell has only 30 volumes, and 0 with 0 because nothing would be left.
  const std::vector<Case> refused{
    {"6", "abc", "The number of gradients of b-value 1000 must be a whole number, not \"abc\"."},
    {"6", "2.5", "The number of gradients of b-value 1000 must be a whole number, not \"2.5\"."},
    {"6", "31", "b-value 1000 has 30 volumes: 31 cannot be kept."},
    {"-1", "30", "The number of gradients of b-value 0 must be a whole number, not \"-1\"."},
    {"0", "0", "Every b-value would keep 0 gradients: nothing would be left."}};
  for (const Case &c : refused)
  {
    harness.Dialogs().calls.clear();
    const unsigned int before = NodeCount();
    // Both cells are set on every pass, so no case depends on what the previous one typed.
    table->item(0, 1)->setText(c.b0);
    table->item(1, 1)->setText(c.shell);
    Click("m_ReduceGradientsButton");
    EXPECT_EQ(before, NodeCount()) << c.shell;
    EXPECT_EQ((std::vector<std::string>{std::string("Warning|Warning|") + c.message}), Dialogs()) << c.shell;
  }
  // 0 drops a shell when another keeps volumes.
  table->item(0, 1)->setText("0");
  table->item(1, 1)->setText("10");
  Click("m_ReduceGradientsButton");
  auto *noBaseline = ChildImage(node, "dwi_0_10");
  ASSERT_NE(nullptr, noBaseline);
  EXPECT_EQ(10u, Helper::GetGradientContainer(noBaseline)->Size());
}

TEST_F(PreprocessingVolumes, MergesTwoDwis)
{
  // Must exist before the first merge, because it only records what is logged during its lifetime.
  // The records are read at the end.
  vorn::testing::CapturingLogBackend log;
  auto a = Pick(data::Dwi({}, {{{0, 0, 0}}, {{1, 0, 0}}}, 1000), "a");
  auto b = harness.AddNode(data::Dwi({}, {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}, 3000), "b");
  Choose(b, "m_MergeDwiBox");
  Click("m_MergeDwisButton");
  vorn::DataNode *merged = harness.GetDataStorage()->GetNamedNode("a+b");
  ASSERT_NE(nullptr, merged);
  // The merged image has two inputs, yet it must stand in the storage without a parent.
  EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(merged, nullptr, true)->Size());
  auto *image = vorn::GetImageOf(merged);
  // The result takes the larger of the two reference b-values, 1000 and 3000.
  EXPECT_FLOAT_EQ(3000, Helper::GetReferenceBValue(image));
  const auto *directions = Helper::GetGradientContainer(image);
  ASSERT_EQ(5u, directions->Size());
  // Against the new reference, the unit direction of the first image must shrink to keep b = 1000:
  // 3000 * 1/3 = 1000, so its length is sqrt(1/3). Directions of the second image keep length 1.
  EXPECT_NEAR(std::sqrt(1.0 / 3), directions->ElementAt(1).magnitude(), 1e-9);
  EXPECT_NEAR(1, directions->ElementAt(4).magnitude(), 1e-9);
  EXPECT_EQ(1000 * 1 + 111, Voxel(image, 1, 1, 1, 1));
  // The volumes of the first image come first, so index 4 of the result is volume 4 - 2 = 2 of the
  // second image.
  EXPECT_EQ(1000 * 2 + 111, Voxel(image, 1, 1, 1, 4));

  // Merged with itself, the volumes double.
  Choose(a, "m_MergeDwiBox");
  Click("m_MergeDwisButton");
  EXPECT_EQ(4u, Helper::GetGradientContainer(vorn::GetImageOf(harness.GetDataStorage()->GetNamedNode("a+a")))->Size());

  // Another size: a message, nothing added.
  data::Grid bigger;
  bigger.size = {{4, 3, 3}};
  auto c = harness.AddNode(data::Dwi(bigger, {{{0, 0, 0}}}), "c");
  Choose(c, "m_MergeDwiBox");
  unsigned int before = NodeCount();
  Click("m_MergeDwisButton");
  EXPECT_EQ(before, NodeCount());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Merge selected DWIs failed:", harness.Dialogs().calls[0].title);
  EXPECT_TRUE(harness.Dialogs().calls[0].text.contains("Error: images are not of same size."));

  // A second image that is no DWI: one warning record, nothing added.
  auto scalar = harness.AddNode(data::Scalars({}), "scalar");
  Choose(scalar, "m_MergeDwiBox");
  before = NodeCount();
  Click("m_MergeDwisButton");
  EXPECT_EQ(before, NodeCount());
  // The log covers the whole test, so a count of exactly 1 also shows that none of the earlier
  // merges logged such a warning.
  int warnings = 0;
  for (const auto &record : log.Records())
    if (record.level == vorn::Warn && record.functionName == "MergeDwis")
    {
      ++warnings;
      EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_preprocessing", record.moduleName);
    }
  EXPECT_EQ(1, warnings);
}
