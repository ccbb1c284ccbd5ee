// The peak extraction view: the chain Q-balls -> peaks as a user runs it, tensor peaks and the import.
#include "vornReconstructionPluginTest.h"

#include "QvornDataManagerView.h"
#include "QvornNodeKind.h"
#include "QvornViewSite.h"

#include "vornBoolProperty.h"
#include "vornImageCast.h"
#include "vornPeakImage.h"
#include "vornShImage.h"
#include "vornViewFixtures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

namespace
{
  namespace data = vorn::ReconstructionTestData;
  using PeakImageType = itk::Image<float, 4>;

  class PeakView : public vorn::ReconstructionPluginTest
  {
  protected:
    // The tests start with no image in the storage, so what they see of the buttons at first is
    // the view's empty state.
    void SetUp() override { ASSERT_NE(nullptr, Open("QvornOdfMaximaExtractionView")); }

    void Choose(const vorn::DataNode *node) { Control<QvornDataStorageComboBox>("m_ImageBox")->SetSelectedNode(node); }

    /** The peaks of voxel 0 as unit directions with their lengths. */
    static std::vector<std::pair<data::Direction, double>> PeaksOf(const vorn::DataNode *node)
    {
      PeakImageType::Pointer peaks;
      vorn::CastToItkImage(static_cast<vorn::Image *>(node->GetData()), peaks);
      std::vector<std::pair<data::Direction, double>> result;
      // The fourth axis holds x, y and z of one peak after another: peak p occupies volumes 3p to
      // 3p + 2, so six volumes make two peaks.
      const unsigned int count = peaks->GetLargestPossibleRegion().GetSize(3) / 3;
      for (unsigned int p = 0; p < count; ++p)
      {
        data::Direction v;
        for (unsigned int k = 0; k < 3; ++k)
          v[k] = peaks->GetPixel({{0, 0, 0, p * 3 + k}});
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector is a slot without a peak. Skipping it makes the size of the result the
        // number of real peaks, and it avoids a division by zero.
        if (length > 0)
          result.push_back({{{v[0] / length, v[1] / length, v[2] / length}}, length});
      }
      return result;
    }

    // The angle between two axes in degrees, from 0 to 90. The absolute value makes v and -v the
    // same, as a fibre has no sign; min() keeps a dot product rounded to just above 1 from turning
    // acos into NaN.
    static double Angle(const data::Direction &a, const data::Direction &b)
    {
      return std::acos(std::min(1.0, std::abs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]))) * 180 / M_PI;
    }

    /** An order-8 SH node made by the Q-ball view from a DWI of the compartments. */
    vorn::DataNode::Pointer ShOf(const std::vector<data::Compartment> &fibres, const std::string &name)
    {
      // Order 8 has 45 coefficients, which 90 directions determine with room to spare.
      auto dwi = harness.AddNode(data::Dwi({{1, 1, 1}}, fibres, {3000}, 90, 10000), name);
      // Control() works on the current view, and opening the Q-ball view changes which one that
      // is. The peak view is kept here and put back before returning; otherwise the caller would
      // look for its buttons in the wrong view.
      QvornAbstractView *peaks = view;
      Open("QvornQBallReconstructionView");
      Control<QvornDataStorageComboBox>("m_ImageBox")->SetSelectedNode(dwi);
      // The entries are the even orders from 2, so index 3 is order 8. The method is left at its
      // default, solid angle, which is where the "CSA" in the result's name comes from.
      Control<QComboBox>("m_QBallReconstructionMaxLLevelComboBox")->setCurrentIndex(3);
      Control<QAbstractButton>("m_ButtonStandard")->click();
      view = peaks;
      return Child(dwi, name + "_CSA_Qball_SH");
    }
  };
} // namespace

TEST_F(PeakView, ButtonsFollowTheChosenImage)
{
  // Without an image neither action is offered.
  EXPECT_FALSE(Shown("m_StartPeakExtractionButton"));
  EXPECT_FALSE(Shown("m_ImportShCoeffs"));
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}), "t");
  auto fourD = PeakImageType::New();
  // 28 volumes match the coefficient count of order 6: 7 * 8 / 2.
  fourD->SetRegions(PeakImageType::SizeType{{1, 1, 1, 28}});
  fourD->Allocate(true);
  vorn::Image::Pointer image;
  vorn::CastToVornImage(fourD.GetPointer(), image);
  auto coefficients = harness.AddNode(image, "4d");
  harness.AddNode(vorn::ViewFixtures::Peaks({{1, 1, 1}}), "peaks"); // never offered
  harness.Select({});
  // The two buttons exclude each other: tensors can only be extracted from, a plain 4-D image can
  // only be imported.
  Choose(tensors);
  EXPECT_TRUE(Shown("m_StartPeakExtractionButton"));
  EXPECT_FALSE(Shown("m_ImportShCoeffs"));
  Choose(coefficients);
  EXPECT_FALSE(Shown("m_StartPeakExtractionButton"));
  EXPECT_TRUE(Shown("m_ImportShCoeffs"));
}

TEST_F(PeakView, AnImageTheViewTookItselfIsNamedWithItsKindAndMarkedInTheDataManager)
{
  QvornDataManagerView manager(harness.GetSite());
  // All three nodes share one name, so only the kind shown with it can tell them apart, in the box
  // as in the tree.
  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{1, 1, 1}}), "phantom");
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}), "phantom");
  auto sh = harness.AddNode(vorn::ViewFixtures::ShCoefficients({{1, 1, 1}}), "phantom");
  auto *box = Control<QvornDataStorageComboBox>("m_ImageBox");
  // The row of a node in the data manager: italic on a pale ground with the
  // view in its tooltip where the view took it itself.
  const auto row = [&](const vorn::DataNode *node)
  {
    // The match is on column 1 with the name that includes the kind; the bare name would find the
    // first "phantom" whatever it holds.
    for (QTreeWidgetItemIterator it(manager.GetTree()); *it != nullptr; ++it)
      if ((*it)->text(1) == QvornNodeKind::Name(node))
        return *it;
    // The cast is needed because a lambda without a declared return type must return the same type
    // everywhere, and a bare nullptr has its own.
    return static_cast<QTreeWidgetItem *>(nullptr);
  };
  const auto marked = [&](const vorn::DataNode *node)
  {
    QTreeWidgetItem *item = row(node);
    // ASSERT_NE returns void and cannot be used in a lambda that returns bool, so the check is an
    // EXPECT followed by an early return.
    EXPECT_NE(nullptr, item);
    if (item == nullptr)
      return false;
    // The role lists the views that took the node themselves. The font, the tooltip and the site's
    // own record must all agree with it, so each call of marked() checks four sources, whichever
    // answer it gives.
    const bool role = !item->data(0, QvornDataManagerView::ViewInputRole).toStringList().isEmpty();
    EXPECT_EQ(role, item->font(0).italic());
    EXPECT_EQ(role, item->toolTip(0).contains("not selected")) << item->toolTip(0).toStdString();
    EXPECT_EQ(role, harness.GetSite()->GetViewsUsing(node).size() == 1);
    return role;
  };

  // The DWI selected: the box keeps an image itself, says which, and the
  // data manager marks it; the selection stays the user's.
  harness.Select({dwi});
  // Tensors and SH coefficients are both usable here, and the test does not fix which one the box
  // keeps.
  const vorn::DataNode::Pointer taken = box->GetSelectedNode();
  ASSERT_TRUE(taken == tensors || taken == sh);
  EXPECT_EQ(QvornNodeKind::NameWithKind(taken), box->currentText());
  EXPECT_TRUE(Shown("m_StartPeakExtractionButton"));
  EXPECT_TRUE(marked(taken));
  EXPECT_FALSE(marked(taken == tensors ? sh : tensors));
  EXPECT_FALSE(marked(dwi));
  EXPECT_EQ((QList<vorn::DataNode::Pointer>{dwi}), harness.GetSite()->GetDataManagerSelection());

  // Chosen by the user: no mark.
  harness.Select({sh});
  EXPECT_EQ(sh, box->GetSelectedNode());
  EXPECT_FALSE(marked(sh));
  EXPECT_FALSE(marked(tensors));

  // Its node removed with nothing usable selected: the box moves on, and the mark with it.
  harness.Select({});
  // The box still holds the same SH image, but the user's selection no longer covers it, so it now
  // counts as the view's own choice and gains the mark.
  EXPECT_TRUE(marked(sh));
  harness.GetDataStorage()->Remove(sh);
  EXPECT_EQ(tensors, box->GetSelectedNode());
  EXPECT_TRUE(marked(tensors));
  harness.GetDataStorage()->Remove(tensors);
  // The DWI is still in the storage, but the box does not take it: with both usable images gone it
  // is empty.
  EXPECT_TRUE(box->GetSelectedNode().IsNull());
  EXPECT_FALSE(Shown("m_StartPeakExtractionButton"));
  EXPECT_FALSE(marked(dwi));
}

TEST_F(PeakView, MaskList)
{
  auto mask = vorn::ViewFixtures::BinaryMask({{2, 2, 2}}, {{0, 0, 0}}, {{1, 1, 1}});
  harness.AddNode(mask, "mask");
  auto plain = harness.AddNode(vorn::ViewFixtures::Scalars({{2, 2, 2}}), "plain"); // not binary
  auto dwi = harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{2, 2, 2}}), "dwi");
  // The flag is set on the DWI and the ODF image so that only their kind of data can keep them out
  // of the mask list. The plain image tests the opposite case: right kind, no flag.
  dwi->SetBoolProperty("binary", true);
  auto odf = harness.AddNode(vorn::ViewFixtures::Odfs({{2, 2, 2}}), "odf");
  odf->SetBoolProperty("binary", true);
  auto *box = Control<QComboBox>("m_MaskBox");
  QStringList entries;
  for (int i = 0; i < box->count(); ++i)
    entries << box->itemText(i);
  EXPECT_EQ((QStringList{"--", "mask"}), entries);
  (void)plain;
}

TEST_F(PeakView, PeaksOfSingleAndCrossingFibres)
{
  const data::Direction x{{1, 0, 0}}, y{{0, 1, 0}};
  auto single = ShOf({{data::Prolate(x, 1.7e-3, 0.2e-3), 1}}, "single");
  // The two weights add up to 1, so the crossing has the same total signal as the single fibre.
  auto crossing = ShOf({{data::Prolate(x, 1.7e-3, 0.2e-3), 0.5}, {data::Prolate(y, 1.7e-3, 0.2e-3), 0.5}}, "crossing");
  ASSERT_TRUE(single.IsNotNull() && crossing.IsNotNull());
  // Order 8 gives 9 * 10 / 2 = 45 coefficients, which confirms that ShOf picked the intended
  // entry.
  EXPECT_EQ(45u, static_cast<vorn::Image *>(single->GetData())->GetPixelType().GetNumberOfComponents());

  // The box stays checked for both runs and adds the NUM_DIRECTIONS node next to the peaks.
  Control<QCheckBox>("m_OutputNumDirectionsBox")->setChecked(true);
  Choose(single);
  Control<QAbstractButton>("m_StartPeakExtractionButton")->click();
  Choose(crossing);
  Control<QAbstractButton>("m_StartPeakExtractionButton")->click();
  // The streamed text is evaluated only when the assertion fails, that is when there is a first
  // call to read.
  ASSERT_TRUE(harness.Dialogs().calls.isEmpty()) << harness.Dialogs().calls[0].text.toStdString();
  EXPECT_EQ((std::vector<std::string>{"single_CSA_Qball_SH_PEAKS", "single_CSA_Qball_SH_NUM_DIRECTIONS"}),
            ChildNames(single));

  const auto one = PeaksOf(Child(single, "single_CSA_Qball_SH_PEAKS"));
  ASSERT_EQ(1u, one.size());
  EXPECT_LT(Angle(one[0].first, x), 5);
  EXPECT_NEAR(1, one[0].second, 1e-5); // divided by the largest peak

  const auto two = PeaksOf(Child(crossing, "crossing_CSA_Qball_SH_PEAKS"));
  ASSERT_EQ(2u, two.size());
  // Two equal fibres may come out in either order. The peak nearer to x is compared with x and the
  // other with y, so two peaks along the same fibre would still fail.
  const bool xFirst = Angle(two[0].first, x) < Angle(two[0].first, y);
  EXPECT_LT(Angle(two[xFirst ? 0 : 1].first, x), 5);
  EXPECT_LT(Angle(two[xFirst ? 1 : 0].first, y), 5);
}

TEST_F(PeakView, TensorPrincipalDirections)
{
  const float l1 = 1.7e-3f, l2 = 0.3e-3f;
  // The large eigenvalue is at position 3, the yy entry, so the principal direction is y.
  auto tensors = harness.AddNode(vorn::ViewFixtures::Tensors({{1, 1, 1}}, {{l2, 0, 0, l1, 0, l2}}), "t");
  Choose(tensors);
  // The first run uses the normalization the view starts with and gives length 1; the second,
  // after the change below, gives the FA. The order of the runs is the order of the expected
  // lengths.
  Control<QAbstractButton>("m_StartPeakExtractionButton")->click();
  Control<QComboBox>("m_NormalizationBox")->setCurrentIndex(0); // the FA as length
  Control<QAbstractButton>("m_StartPeakExtractionButton")->click();
  auto results = harness.GetDataStorage()->GetDerivations(tensors);
  ASSERT_EQ(2u, results->Size());
  // The FA formula for two equal smaller eigenvalues: 1.4 / sqrt(2.89 + 2 * 0.09) = 0.799.
  const double fa = (l1 - l2) / std::sqrt(l1 * l1 + 2 * l2 * l2);
  const std::vector<double> lengths{1, fa};
  for (unsigned int i = 0; i < 2; ++i)
  {
    // Both runs use the same node name, so the results are told apart by position.
    EXPECT_EQ("t_PrincipalDirection", results->ElementAt(i)->GetName());
    EXPECT_NE(nullptr, dynamic_cast<vorn::PeakImage *>(results->ElementAt(i)->GetData()));
    const auto peaks = PeaksOf(results->ElementAt(i));
    ASSERT_EQ(1u, peaks.size());
    EXPECT_LT(Angle(peaks[0].first, {{0, 1, 0}}), 0.01);
    EXPECT_NEAR(lengths[i], peaks[0].second, 1e-4);
  }
}

TEST_F(PeakView, CoefficientImport)
{
  // Adds a zero-filled 4-D image of two voxels. The volume count and the pixel type vary
  // separately, so each refusal below has a single cause.
  auto add = [&](unsigned int volumes, bool floats, const std::string &name)
  {
    vorn::Image::Pointer image;
    if (floats)
    {
      auto itkImage = itk::Image<float, 4>::New();
      itkImage->SetRegions(itk::Image<float, 4>::SizeType{{2, 1, 1, volumes}});
      itkImage->Allocate(true);
      vorn::CastToVornImage(itkImage.GetPointer(), image);
    }
    else
    {
      auto itkImage = itk::Image<short, 4>::New();
      itkImage->SetRegions(itk::Image<short, 4>::SizeType{{2, 1, 1, volumes}});
      itkImage->Allocate(true);
      vorn::CastToVornImage(itkImage.GetPointer(), image);
    }
    return harness.AddNode(image, name);
  };
  auto x = add(28, true, "x");
  // No even order has 7 coefficients: order 2 has 6 and order 4 has 15.
  auto seven = add(7, true, "seven");
  auto shorts = add(28, false, "shorts");
  for (const auto &node : {x, seven, shorts})
  {
    Choose(node);
    // The button appears for all three, since it depends on the image being 4-D; the count and the
    // pixel type are checked only on the click.
    ASSERT_TRUE(Shown("m_ImportShCoeffs"));
    Control<QAbstractButton>("m_ImportShCoeffs")->click();
  }
  ASSERT_EQ(std::vector<std::string>{"x_ShImage_Imported"}, ChildNames(x));
  auto *sh = dynamic_cast<vorn::ShImage *>(Child(x, "x_ShImage_Imported")->GetData());
  ASSERT_NE(nullptr, sh);
  EXPECT_EQ(28u, sh->GetPixelType().GetNumberOfComponents());
  EXPECT_TRUE(ChildNames(seven).empty());
  EXPECT_TRUE(ChildNames(shorts).empty());
  // The dialogs come in the order of the clicks: the wrong count first, then the short image.
  ASSERT_EQ(2, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Error", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Only spherical harmonics orders 2-12 are supported.", harness.Dialogs().calls[0].text);
  EXPECT_EQ("Reconstruction not possible:", harness.Dialogs().calls[1].title); // the short image is refused
  EXPECT_TRUE(harness.Dialogs().calls[1].text.startsWith("Image \"shorts\": spherical-harmonic coefficients are "
                                                          "imported from a 4-D image of 32-bit floats"))
    << harness.Dialogs().calls[1].text.toStdString();
}
