// The reconstruction views follow the data manager's selection, start with
// their buttons as their boxes show, and forget removed nodes at once.
#include "vornReconstructionPluginTest.h"

#include "vornUserMessageScan.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>

namespace
{
  // Every message the tests of this program show is checked for internals.
  const bool scanned = vorn::UserMessageScan::Install();

  using ReconstructionSelection = vorn::ReconstructionPluginTest;
} // namespace

TEST_F(ReconstructionSelection, ViewsTakeTheSelectedNodeTheyCanUse)
{
  using namespace vorn::ViewFixtures;
  auto dwi = harness.AddNode(DwiFromTensor({{3, 3, 3}}), "dwi");
  auto dti = harness.AddNode(Tensors({{3, 3, 3}}), "dti");
  auto dti2 = harness.AddNode(Tensors({{3, 3, 3}}), "dti2");
  auto sh = harness.AddNode(ShCoefficients({{3, 3, 3}}), "sh");

  QvornAbstractView *indices = Open("QvornDiffusionQuantificationView");
  auto *indexBox = Control<QvornDataStorageComboBox>("m_ImageBox");
  // The box shows the first node it lists and the buttons agree at once.
  EXPECT_EQ(dwi, indexBox->GetSelectedNode());
  EXPECT_TRUE(Control<QAbstractButton>("m_AdcDwiButton")->isEnabled());
  EXPECT_FALSE(Control<QAbstractButton>("m_FAButton")->isEnabled());

  QvornAbstractView *tensors = Open("QvornTensorReconstructionView");
  auto *dwiBox = Control<QvornDataStorageComboBox>("m_DwiBox");
  auto *dtiBox = Control<QvornDataStorageComboBox>("m_DtiBox");
  EXPECT_TRUE(Control<QAbstractButton>("m_StartReconstruction")->isEnabled());
  EXPECT_TRUE(Control<QAbstractButton>("m_TensorsToDWIButton")->isEnabled());

  QvornAbstractView *peaks = Open("QvornOdfMaximaExtractionView");
  auto *peakBox = Control<QvornDataStorageComboBox>("m_ImageBox");
  EXPECT_EQ(dti, peakBox->GetSelectedNode());
  EXPECT_TRUE(Shown("m_StartPeakExtractionButton"));

  // A selected tensor goes to the indices view and the tensor-fed boxes;
  // the DWI box keeps its node, having nothing to take.
  harness.Select({dti2});
  EXPECT_EQ(dti2, indexBox->GetSelectedNode());
  view = indices;
  EXPECT_TRUE(Control<QAbstractButton>("m_FAButton")->isEnabled());
  EXPECT_FALSE(Control<QAbstractButton>("m_AdcDwiButton")->isEnabled());
  EXPECT_EQ(dti2, dtiBox->GetSelectedNode());
  EXPECT_EQ(dwi, dwiBox->GetSelectedNode());
  EXPECT_EQ(dti2, peakBox->GetSelectedNode());

  // The SH node replaces the tensor in the peak view; the tensor view keeps its tensor.
  harness.Select({sh});
  EXPECT_EQ(sh, peakBox->GetSelectedNode());
  EXPECT_EQ(sh, indexBox->GetSelectedNode());
  EXPECT_EQ(dti2, dtiBox->GetSelectedNode());

  // Removed nodes leave every box at once; with no DWI left, no reconstruction starts.
  harness.GetDataStorage()->Remove(sh);
  harness.GetDataStorage()->Remove(dti2);
  harness.GetDataStorage()->Remove(dwi);
  for (auto *box : {indexBox, dwiBox, dtiBox, peakBox})
    for (int i = 0; i < box->count(); ++i)
    {
      const vorn::DataNode::Pointer entry = box->GetNode(i);
      EXPECT_TRUE(entry != sh && entry != dti2 && entry != dwi) << box->itemText(i).toStdString();
    }
  EXPECT_EQ(dti, indexBox->GetSelectedNode());
  EXPECT_EQ(dti, peakBox->GetSelectedNode());
  view = tensors;
  EXPECT_TRUE(dwiBox->GetSelectedNode().IsNull());
  EXPECT_FALSE(Control<QAbstractButton>("m_StartReconstruction")->isEnabled());
  view = peaks;
  EXPECT_TRUE(Shown("m_StartPeakExtractionButton"));
}
