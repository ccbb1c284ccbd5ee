// The diffusion index view: enabling by input kind, every index against its closed form.
#include "vornReconstructionPluginTest.h"

#include "vornImageCast.h"
#include "vornLevelWindowProperty.h"
#include "vornLookupTableProperty.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>

#include <cmath>
#include <map>

namespace
{
  namespace data = vorn::ReconstructionTestData;

  // Enabled() looks at just these names, so a button missing from the list would go unchecked in
  // the enabling test.
  const std::vector<const char *> Buttons{"m_GFAButton", "m_FAButton",  "m_RAButton",           "m_ADButton",
                                          "m_RDButton",  "m_MDButton", "m_ClusteringAnisotropy", "m_AdcDwiButton",
                                          "m_MdDwiButton"};

  class QuantificationView : public vorn::ReconstructionPluginTest
  {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without an open
    // view.
    void SetUp() override { ASSERT_NE(nullptr, Open("QvornDiffusionQuantificationView")); }

    void Choose(const vorn::DataNode *node) { Control<QvornDataStorageComboBox>("m_ImageBox")->SetSelectedNode(node); }

    // Collects the enabled buttons as a set, so that a case compares the whole state at once: a
    // button wrongly left enabled fails it just as a missing one does.
    std::set<std::string> Enabled()
    {
      std::set<std::string> enabled;
      for (const char *button : Buttons)
        if (Control<QWidget>(button)->isEnabled())
          enabled.insert(button);
      return enabled;
    }

    // Reads the first voxel, which is enough because the images here have one voxel or are uniform
    // fixtures. T has to fit the result: the tensor indices and the GFA are read as float, the ADC
    // and MD of a DWI as double.
    template <class T>
    T Value(const vorn::DataNode *node)
    {
      typename itk::Image<T, 3>::Pointer image;
      vorn::CastToItkImage(static_cast<vorn::Image *>(node->GetData()), image);
      return image->GetPixel({{0, 0, 0}});
    }
  };
} // namespace

TEST_F(QuantificationView, EnablingFollowsTheInputKind)
{
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}), "t");
  auto odfs = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "o");
  auto sh = harness.AddNode(vorn::ViewFixtures::ShCoefficients({{1, 1, 1}}), "s");
  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{1, 1, 1}}), "d");
  harness.AddNode(vorn::ViewFixtures::Scalars({{1, 1, 1}}), "scalars"); // never listed
  // Opened again now that the storage holds images, so that the next checks see the state the view
  // starts in, before any choice is made.
  Open("QvornDiffusionQuantificationView");
  EXPECT_EQ(4, Control<QvornDataStorageComboBox>("m_ImageBox")->count());
  const std::set<std::string> tensorButtons{"m_FAButton", "m_RAButton", "m_ADButton",
                                            "m_RDButton", "m_MDButton", "m_ClusteringAnisotropy"};
  EXPECT_EQ(tensorButtons, Enabled()); // the buttons show what the box shows from the start
  // The DWI comes last on purpose: after the loop it is still the chosen image, and cases.back()
  // is what the empty selection is compared with.
  const std::vector<std::pair<vorn::DataNode::Pointer, std::set<std::string>>> cases{
    {odfs, {"m_GFAButton"}},
    {tensors, tensorButtons},
    {sh, {"m_GFAButton"}},
    {dwi, {"m_AdcDwiButton", "m_MdDwiButton"}}};
  for (const auto &c : cases)
  {
    Choose(c.first);
    EXPECT_EQ(c.second, Enabled()) << c.first->GetName();
  }
  harness.Select({}); // the workbench's selection only re-runs the rule
  EXPECT_EQ(cases.back().second, Enabled());
}

TEST_F(QuantificationView, TensorIndicesMatchTheirClosedForms)
{
  // In units of 1e-3 the sum is 2.4 and the mean 0.8, so the deviations are 0.9, -0.3 and -0.6.
  const double l1 = 1.7e-3, l2 = 0.5e-3, l3 = 0.2e-3;
  // The six values are the upper triangle row by row (xx, xy, xz, yy, yz, zz), so the eigenvalues
  // sit at positions 0, 3 and 5.
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}, {{float(l1), 0, 0, float(l2), 0, float(l3)}}), "t");
  Choose(tensors);
  const double m = (l1 + l2 + l3) / 3;
  // The root of the summed squares, not divided by three: sqrt(0.81 + 0.09 + 0.36) = 1.122 in
  // units of 1e-3. Three times its square equals 3 sum(l^2) - sum(l)^2, here 3.78, which is why
  // the RA row can use it.
  const double spread = std::sqrt((l1 - m) * (l1 - m) + (l2 - m) * (l2 - m) + (l3 - m) * (l3 - m));
  struct Case
  {
    const char *button;
    const char *name;
    double value, level, window;
  };
  // With these eigenvalues FA is about 0.771, RA 0.0302, RD 0.35e-3 and CA 0.794. The last two
  // numbers of a row are the level and width of the display window.
  const std::vector<Case> cases{
    {"m_FAButton", "t_FA", std::sqrt(1.5) * spread / std::sqrt(l1 * l1 + l2 * l2 + l3 * l3), 0.5, 1},
    // The filter's relative anisotropy: sqrt((3 sum(l^2) - sum(l)^2) / (sqrt(3) sum(l))), on the scale
    // of its level window.
    {"m_RAButton", "t_RA", std::sqrt(3 * spread * spread / (std::sqrt(3.0) * 3 * m)), 0.015, 0.03},
    {"m_ADButton", "t_AD", l1, 0.0015, 0.003},
    {"m_RDButton", "t_RD", (l2 + l3) / 2, 0.0015, 0.003},
    {"m_ClusteringAnisotropy", "t_CA", 1 - (l2 + l3) / (2 * l1), 0.5, 1},
    {"m_MDButton", "t_MD", m, 0.0015, 0.003}};
  for (double scale : {1.0, 0.0, 1000.0})
  {
    Control<QDoubleSpinBox>("m_ScaleImageValuesBox")->setValue(scale);
    for (const Case &c : cases)
    {
      Control<QAbstractButton>(c.button)->click();
      auto results = harness.GetDataStorage()->GetDerivations(tensors);
      // Each scale adds nodes under the same names again, so a name stops being unique after the
      // first round. The last derivation is the one the click has just made.
      vorn::DataNode::Pointer node = results->ElementAt(results->Size() - 1);
      EXPECT_EQ(c.name, node->GetName());
      // The absolute 1e-9 matters at scale 0, where the relative part of the tolerance vanishes.
      EXPECT_NEAR(scale * c.value, Value<float>(node), 1e-4 * std::abs(scale * c.value) + 1e-9) << c.name << " x " << scale;
      auto *table = dynamic_cast<vorn::LookupTableProperty *>(node->GetProperty("LookupTable"));
      ASSERT_NE(nullptr, table);
      EXPECT_EQ(4, int(table->GetLookupTable()->GetActiveType()));
      auto *levelWindow = dynamic_cast<vorn::LevelWindowProperty *>(node->GetProperty("levelwindow"));
      ASSERT_NE(nullptr, levelWindow);
      // The expected window is the same for all three scales: the factor changes the voxel values,
      // not the level window.
      EXPECT_NEAR(c.level, levelWindow->GetLevelWindow().GetLevel(), 1e-12) << c.name;
      EXPECT_NEAR(c.window, levelWindow->GetLevelWindow().GetWindow(), 1e-12) << c.name;
    }
  }
  // Six indices at three scales: a repeated run adds a node and does not replace the earlier one.
  EXPECT_EQ(18u, harness.GetDataStorage()->GetDerivations(tensors)->Size());

  // An unknown measure through the meta-object: a box, no node.
  ASSERT_TRUE(QMetaObject::invokeMethod(view, "TensorQuantification", Q_ARG(int, 6)));
  // invokeMethod returning true only says that the slot was called. The refusal shows in the
  // unchanged count and in the dialog.
  EXPECT_EQ(18u, harness.GetDataStorage()->GetDerivations(tensors)->Size());
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[0].title);
}

TEST_F(QuantificationView, AdcAndMdOfAMonoExponentialSignal)
{
  const double d = 0.9e-3;
  // An isotropic tensor attenuates every direction alike, by exp(-1000 * 0.9e-3) = 0.407, so ADC
  // and MD must both give back d.
  auto dwi = harness.AddNode(data::Dwi({{1, 1, 1}}, {{{{d, 0, 0, d, 0, d}}, 1}}, {1000}, 30, 20000), "dwi");
  Choose(dwi);
  Control<QAbstractButton>("m_AdcDwiButton")->click();
  Control<QAbstractButton>("m_MdDwiButton")->click();
  auto adc = Child(dwi, "dwi_ADC");
  auto md = Child(dwi, "dwi_MD");
  ASSERT_TRUE(adc.IsNotNull() && md.IsNotNull());
  EXPECT_NEAR(d, Value<double>(adc), 1e-5);
  EXPECT_NEAR(d, Value<double>(md), 1e-5);
}

TEST_F(QuantificationView, GfaOfOdfAndShImages)
{
  auto odfs = harness.AddNode(vorn::ViewFixtures::Odfs({{1, 1, 1}}), "o");
  auto sh = harness.AddNode(vorn::ViewFixtures::ShCoefficients({{1, 1, 1}}), "s");
  // The GFA lies between 0 and 1, so a factor of 2 moves the upper bound checked below to 2.
  Control<QDoubleSpinBox>("m_ScaleImageValuesBox")->setValue(2);
  for (const auto &node : {odfs, sh})
  {
    Choose(node);
    Control<QAbstractButton>("m_GFAButton")->click();
    auto gfa = Child(node, node->GetName() + "GFA");
    ASSERT_TRUE(gfa.IsNotNull()) << node->GetName();
    const float value = Value<float>(gfa);
    EXPECT_GT(value, 0);
    EXPECT_LE(value, 2);
  }
  // The reordered methods reach the filter by their own numbers; their names are the table's.
  Choose(odfs);
  for (int method : {8, 12})
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "OdfQuantification", Q_ARG(int, method)));
  EXPECT_TRUE(Child(odfs, "o08").IsNotNull());
  EXPECT_TRUE(Child(odfs, "o0").IsNotNull());
}
