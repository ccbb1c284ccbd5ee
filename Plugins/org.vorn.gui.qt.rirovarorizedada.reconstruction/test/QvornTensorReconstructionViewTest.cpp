// The tensor view: both fits, tensors to DWI and to ODF, the threshold overlay.
#include "vornReconstructionPluginTest.h"

#include "itkDiffusionTensorFitImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImageCast.h"
#include "vornOdfImage.h"
#include "vornTensorImage.h"
#include "vornTestCapturingLogBackend.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <itkDiffusionTensor3DReconstructionImageFilter.h>

#include <cmath>

namespace
{
  namespace data = vorn::ReconstructionTestData;
  using TensorImageType = itk::Image<itk::DiffusionTensor3D<float>, 3>;

  // Each test gets a freshly opened tensor view, drives it through its named widgets and reads the
  // results back as child nodes in the data storage.
  class TensorView : public vorn::ReconstructionPluginTest
  {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
    // view.
    void SetUp() override { ASSERT_NE(nullptr, Open("QvornTensorReconstructionView")); }

    // Looks for the box in the view opened last, so a test that opens another view redirects later
    // calls to that one.
    void Choose(const char *box, const vorn::DataNode *node)
    {
      Control<QvornDataStorageComboBox>(box)->SetSelectedNode(node);
    }

    // The cast to Image is unchecked: the node must exist and hold an image, which is why callers
    // assert the node first where it comes from a lookup by name.
    static TensorImageType::Pointer Tensors(const vorn::DataNode *node)
    {
      TensorImageType::Pointer tensors;
      vorn::CastToItkImage(static_cast<vorn::Image *>(node->GetData()), tensors);
      return tensors;
    }

    // The six values are the upper triangle in the order xx, xy, xz, yy, yz, zz, the same order as
    // in ITK's tensor pixel, so both can be compared index by index. The matrix is positive
    // definite, so a good fit has no negative eigenvalue.
    const data::Tensor oblique = {{1.2e-3, 0.3e-3, -0.1e-3, 0.8e-3, 0.2e-3, 0.5e-3}};
  };
} // namespace

// Checks the initial state of the widgets first, then the buttons of a second view opened when
// usable nodes already exist.
TEST_F(TensorView, DefaultsAndEnabling)
{
  EXPECT_FALSE(Control<QCheckBox>("m_Advanced1")->isChecked());
  EXPECT_FALSE(Shown("frame"));
  EXPECT_EQ("ITK Linear Least Squares", Control<QComboBox>("m_ReconctructionMethodBox")->currentText());
  EXPECT_EQ(0, Control<QSpinBox>("m_TensorReconstructionThreshold")->value());
  EXPECT_FALSE(Control<QCheckBox>("m_CheckNegativeEigenvalues")->isChecked());
  EXPECT_EQ(1000, Control<QSpinBox>("m_TensorsToDWIBValueEdit")->value());
  EXPECT_EQ("162", Control<QComboBox>("m_TensorsToDWINumDirsSelect")->currentText());
  Control<QAbstractButton>("m_Advanced1")->click();
  EXPECT_TRUE(Shown("frame"));
  Control<QAbstractButton>("m_Advanced1")->click();
  EXPECT_FALSE(Shown("frame"));

  // Both nodes go in before the view is opened again, so its boxes have to be filled from the
  // storage as it stands.
  harness.AddNode(data::Dwi({{1, 1, 1}}, {{oblique, 1}}), "dwi");
  harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}), "t");
  // A view opened on these nodes lists them and can start at once.
  Open("QvornTensorReconstructionView");
  for (const char *button : {"m_StartReconstruction", "m_TensorsToDWIButton", "m_TensorsToOdfButton"})
    EXPECT_TRUE(Control<QWidget>(button)->isEnabled()) << button;
}

// Runs both fits on a signal made from a known tensor, so the results can be held against the
// input as well as against the filter.
TEST_F(TensorView, FitsRecoverTheTensors)
{
  // Created before the first fit so that it is in place when the fits write their messages.
  vorn::testing::CapturingLogBackend log;
  // The high baseline of 20000 keeps rounding to short small: half a unit is 2.5e-5 of it. It
  // still fits, as a short ends at 32767.
  auto image = data::Dwi({{2, 2, 2}}, {{oblique, 1}}, {1000}, 30, 20000);
  auto dwi = harness.AddNode(image, "dwi");
  Choose("m_DwiBox", dwi);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  auto lls = Child(dwi, "dwi_LinearLeastSquares_DT");
  ASSERT_TRUE(lls.IsNotNull());
  EXPECT_NE(nullptr, dynamic_cast<vorn::TensorImage *>(lls->GetData()));

  // The least-squares result is the tensor fit's (the app's), run directly.
  auto direct = itk::DiffusionTensorFitImageFilter<short, float>::New();
  itk::VectorImage<short, 3>::Pointer itkDwi;
  vorn::CastToItkImage(image.GetPointer(), itkDwi);
  direct->SetGradientImage(vorn::DiffusionPropertyHelper::GetGradientContainer(image), itkDwi);
  direct->SetBValue(1000);
  direct->Update();
  // The voxels all hold the same signal, so any index would do.
  const auto expected = direct->GetOutput()->GetPixel({{1, 1, 1}});
  const auto viewTensor = Tensors(lls)->GetPixel({{1, 1, 1}});
  for (unsigned int i = 0; i < 6; ++i)
  {
    EXPECT_FLOAT_EQ(expected[i], viewTensor[i]) << i;
    // The tolerance is 1.2e-7 + 2e-7 = 3.2e-7, against entries between 1e-4 and 1.2e-3.
    EXPECT_NEAR(oblique[i], viewTensor[i], 1e-4 * 1.2e-3 + 2e-7) << i;
  }

  // Index 1 is the fit with eigenvalue correction. Its result has another name suffix, so the
  // lookup cannot return the first fit's node.
  Control<QComboBox>("m_ReconctructionMethodBox")->setCurrentIndex(1);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  auto corrected = Child(dwi, "dwi_EigenvalueCorrected_DT");
  ASSERT_TRUE(corrected.IsNotNull());
  const auto fitted = Tensors(corrected)->GetPixel({{0, 1, 0}});
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_NEAR(oblique[i], fitted[i], 1e-4 * 1.2e-3 + 2e-7) << i;

  // The checks inside the loop only run on a matching record; the flag makes the test fail when
  // there is none.
  bool counted = false;
  for (const auto &record : log.Records())
    if (record.message == "0 tensors with negative eigenvalues")
    {
      counted = true;
      EXPECT_EQ("TensorReconstructionWithCorr", record.functionName);
      EXPECT_EQ("org_vorn_gui_qt_rirovarorizedada_reconstruction", record.moduleName);
    }
  EXPECT_TRUE(counted);

  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
}

// Fits the same data twice, without and with the check box set, and compares the two results.
TEST_F(TensorView, NegativeEigenvaluesAreZeroedOnRequest)
{
  // A signal that rises with b in x gives a negative eigenvalue.
  const data::Tensor negative{{-0.2e-3, 0, 0, 1e-3, 0, 1e-3}};
  // A gradient along x would give exp(-1000 * -0.2e-3) = exp(0.2), about 1.221, so a signal near
  // 1221 over a baseline of 1000.
  auto dwi = harness.AddNode(data::Dwi({{1, 1, 1}}, {{negative, 1}}, {1000}, 30, 1000), "dwi");
  Choose("m_DwiBox", dwi);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  Control<QCheckBox>("m_CheckNegativeEigenvalues")->setChecked(true);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  // Both results come from the same method, so they are told apart by position: element 0 is the
  // first run, element 1 the one with the check box set.
  auto results = harness.GetDataStorage()->GetDerivations(dwi);
  ASSERT_EQ(2u, results->Size());
  const auto kept = Tensors(results->ElementAt(0))->GetPixel({{0, 0, 0}});
  const auto zeroed = Tensors(results->ElementAt(1))->GetPixel({{0, 0, 0}});
  // Entry 0 is xx, where the negative eigenvalue lies as the tensor is diagonal. With the box set
  // the whole tensor becomes zero, including the valid 1e-3 in yy and zz.
  EXPECT_LT(kept[0], 0);
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_EQ(0, zeroed[i]);
}

// Converts one tensor image once per entry of the directions box and checks the gradient table of
// each result.
TEST_F(TensorView, TensorsToDwiOnEveryPointShell)
{
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}), "t");
  Choose("m_DtiBox", tensors);
  // Listed in the order of the box entries. Entry i has 10 * (i + 1)^2 + 2 directions: index 0
  // gives 12, index 3 gives 162, index 9 gives 1002.
  const std::vector<unsigned int> counts{12, 42, 92, 162, 252, 362, 492, 642, 812, 1002};
  for (unsigned int index = 0; index < counts.size(); ++index)
  {
    Control<QComboBox>("m_TensorsToDWINumDirsSelect")->setCurrentIndex(int(index));
    Control<QAbstractButton>("m_TensorsToDWIButton")->click();
    auto results = harness.GetDataStorage()->GetDerivations(tensors);
    // Results pile up under the tensor node, all with the same name, so the count grows by one per
    // click and the newest is read at position index.
    ASSERT_EQ(index + 1, results->Size());
    vorn::DataNode::Pointer node = results->ElementAt(index);
    EXPECT_EQ("t_DWI", node->GetName());
    auto *image = static_cast<vorn::Image *>(node->GetData());
    ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image));
    EXPECT_FLOAT_EQ(1000, vorn::DiffusionPropertyHelper::GetReferenceBValue(image));
    const auto *g = vorn::DiffusionPropertyHelper::GetGradientContainer(image);
    const unsigned int n = counts[index];
    // One gradient more than there are directions: the zero gradient of the baseline, which comes
    // last here, at index n. The generated test DWI has its baseline first instead.
    ASSERT_EQ(n + 1, g->Size());
    EXPECT_EQ(n + 1, image->GetPixelType().GetNumberOfComponents());
    EXPECT_EQ(0, g->ElementAt(n).magnitude());
    // Takes the shell size into the message, since the same row is checked for several shells.
    const auto expectRow = [&](unsigned int i, double x, double y, double z)
    {
      EXPECT_NEAR(x, g->ElementAt(i)[0], 1e-6) << n << " row " << i;
      EXPECT_NEAR(y, g->ElementAt(i)[1], 1e-6) << n << " row " << i;
      EXPECT_NEAR(z, g->ElementAt(i)[2], 1e-6) << n << " row " << i;
    };
    // The smallest shell has a row order of its own. The direction the larger shells begin with is
    // its row 5, and row 11 points the opposite way.
    if (n == 12)
    {
      expectRow(0, 0.250254, -0.916162, -0.313083);
      expectRow(5, 0.975676, -0.177816, -0.128204);
      expectRow(11, -0.975676, 0.177817, 0.128204);
    }
    else
      expectRow(0, 0.975677, -0.177816, -0.128204);
    if (n == 42)
    {
      expectRow(1, 0.939794, 0.152134, 0.306011);
      expectRow(2, 0.623197, 0.436642, 0.648822);
      expectRow(3, 0.897101, 0.341039, -0.280895);
    }
    if (n == 1002)
    {
      // Row 1001 is the last direction, just before the baseline at 1002.
      expectRow(1001, -0.632561, -0.644553, 0.429439);
      // Two is the largest distance two unit vectors can have, so the first pair can only lower
      // it.
      double closest = 2;
      for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j)
          closest = std::min(closest, (g->ElementAt(i) - g->ElementAt(j)).magnitude());
      // Rules out repeated or crowded directions. Spread evenly, 1002 points have about 0.0125 of
      // the sphere's area each, a spacing of roughly 0.11.
      EXPECT_GT(closest, 0.09);
    }
  }
}

// Goes from tensors to a DWI and back through the view, then from the same tensors to an ODF
// image.
TEST_F(TensorView, RoundTripAndOdf)
{
  // Two voxels: the baseline is made from the tensors' norms, the larger one
  // gets the full range.
  auto itkTensors = TensorImageType::New();
  itkTensors->SetRegions(TensorImageType::SizeType{{2, 1, 1}});
  itkTensors->Allocate();
  itk::DiffusionTensor3D<float> d;
  for (unsigned int i = 0; i < 6; ++i)
    d[i] = static_cast<float>(oblique[i]);
  // Voxel 1 holds the full tensor and voxel 0 half of it, so voxel 1 has the larger norm and is
  // the one compared after the refit.
  itkTensors->SetPixel({{1, 0, 0}}, d);
  itkTensors->SetPixel({{0, 0, 0}}, d * 0.5f);
  vorn::Image::Pointer tensorImage = vorn::TensorImage::New().GetPointer();
  vorn::CastToVornImage(itkTensors.GetPointer(), tensorImage);
  auto tensors = harness.AddNode(tensorImage, "t");
  Choose("m_DtiBox", tensors);
  // The value is read, not the text: a group separator in the display does not make it 0.
  Control<QSpinBox>("m_TensorsToDWIBValueEdit")->setGroupSeparatorShown(true);
  // Differs from the default of 1000, so the check on the resulting b-value fails if the setting
  // is ignored.
  Control<QSpinBox>("m_TensorsToDWIBValueEdit")->setValue(2000);
  Control<QComboBox>("m_TensorsToDWINumDirsSelect")->setCurrentIndex(1);
  Control<QAbstractButton>("m_TensorsToDWIButton")->click();
  auto dwi = Child(tensors, "t_DWI");
  ASSERT_TRUE(dwi.IsNotNull());
  EXPECT_FLOAT_EQ(2000, vorn::DiffusionPropertyHelper::GetReferenceBValue(static_cast<vorn::Image *>(dwi->GetData())));

  harness.Select({});
  Choose("m_DwiBox", dwi);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  // Names chain: the fit adds its suffix to the name of the DWI, which already carries the one
  // from the first conversion.
  auto back = Child(dwi, "t_DWI_LinearLeastSquares_DT");
  ASSERT_TRUE(back.IsNotNull());
  const auto original = Tensors(tensors)->GetPixel({{1, 0, 0}});
  const auto refitted = Tensors(back)->GetPixel({{1, 0, 0}});
  // The bound is 1.2e-6, wider than in the direct fit test, as the signal was rounded to integers
  // on the way.
  for (unsigned int i = 0; i < 6; ++i)
    EXPECT_NEAR(original[i], refitted[i], 1e-3 * 1.2e-3) << i;

  Choose("m_OdfBox", tensors);
  Control<QAbstractButton>("m_TensorsToOdfButton")->click();
  auto odf = Child(tensors, "t_Odf");
  ASSERT_TRUE(odf.IsNotNull());
  EXPECT_NE(nullptr, dynamic_cast<vorn::OdfImage *>(odf->GetData()));
  EXPECT_EQ(252u, static_cast<vorn::Image *>(odf->GetData())->GetPixelType().GetNumberOfComponents());
}

// Checks that changing the threshold leaves a single overlay per DWI, how voxels are marked, and
// that leaving the view clears up.
TEST_F(TensorView, ThresholdOverlays)
{
  auto first = harness.AddNode(data::Dwi({{2, 2, 1}}, {{oblique, 1}}), "first");
  auto second = harness.AddNode(data::Dwi({{2, 2, 1}}, {{oblique, 1}}), "second");
  // Three threshold changes per node must still leave one child, so an overlay may not be added on
  // top of the previous one.
  for (const auto &node : {first, second})
  {
    Choose("m_DwiBox", node);
    for (int threshold : {10, 500, 1200})
      Control<QSpinBox>("m_TensorReconstructionThreshold")->setValue(threshold);
    ASSERT_EQ(std::vector<std::string>{"ThresholdOverlay"}, ChildNames(node));
  }
  itk::Image<short, 3>::Pointer marks;
  vorn::CastToItkImage(static_cast<vorn::Image *>(Child(second, "ThresholdOverlay")->GetData()), marks);
  EXPECT_EQ(1, marks->GetPixel({{0, 0, 0}})); // b0 1000 < 1200
  // The comparison is strict: a baseline of 1000 is not below a threshold of 1000, so the mark
  // goes back to 0.
  Control<QSpinBox>("m_TensorReconstructionThreshold")->setValue(1000);
  // The node is looked up again instead of being kept, so the check holds whether the view updates
  // its overlay or replaces it.
  vorn::CastToItkImage(static_cast<vorn::Image *>(Child(second, "ThresholdOverlay")->GetData()), marks);
  EXPECT_EQ(0, marks->GetPixel({{0, 0, 0}}));

  // Deactivation has to clear the overlays of both nodes, not just that of the one currently
  // chosen.
  harness.Deactivate(view);
  EXPECT_TRUE(ChildNames(first).empty());
  EXPECT_TRUE(ChildNames(second).empty());
}

// Each fit must report its failure in a dialog and leave no result node behind.
TEST_F(TensorView, FailingFitAddsNothing)
{
  // Directions that do not match the volumes: the filter refuses them.
  auto image = data::Dwi({{1, 1, 1}}, {{oblique, 1}});
  auto directions = vorn::GradientDirectionsContainerType::New();
  // Five entries: a zero direction as the baseline, then four equal ones along x.
  for (unsigned int i = 0; i < 5; ++i)
    directions->InsertElement(i, vorn::GradientDirectionType(i == 0 ? 0.0 : 1.0, 0.0, 0.0));
  auto dwi = harness.AddNode(image, "dwi");
  Choose("m_DwiBox", dwi);
  // Swapped in after the node is chosen, so the box takes the DWI while directions and volumes
  // still agree and the mismatch is met by the fit.
  vorn::DiffusionPropertyHelper::SetGradientContainer(image, directions.GetPointer());
  Control<QAbstractButton>("m_StartReconstruction")->click();
  Control<QComboBox>("m_ReconctructionMethodBox")->setCurrentIndex(1);
  Control<QAbstractButton>("m_StartReconstruction")->click();
  EXPECT_TRUE(ChildNames(dwi).empty());
  // One dialog per click, so the second fit is really attempted after the first has failed.
  ASSERT_EQ(2, harness.Dialogs().calls.size());
  for (const auto &call : harness.Dialogs().calls)
    EXPECT_EQ("Reconstruction not possible:", call.title);
}
