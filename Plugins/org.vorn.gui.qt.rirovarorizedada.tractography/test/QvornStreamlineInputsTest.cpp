// The streamline view starts ready to run: optional inputs empty, defaults
// that track, and a refusal that names the input at fault.
#include "vornStreamlineViewTest.h"

#include "QvornSingleNodeSelectionWidget.h"
#include "vornUserMessageScan.h"

#include "vornFiberBundle.h"

#include <vtkPolyData.h>

using vorn::testing::StreamlineViewTest;

namespace
{
  // Every message the tests of this program show is checked for internals.
  const bool scanned = vorn::UserMessageScan::Install();

  // Object names of the image inputs, used to look each widget up in the form. The loop in the
  // first test relies on this list being complete: a selector left out here would not be checked
  // for starting empty.
  const char *const Selectors[] = {"m_FaImageSelectionWidget",     "m_SeedImageSelectionWidget",
                                   "m_MaskImageSelectionWidget",   "m_TargetImageSelectionWidget",
                                   "m_PriorImageSelectionWidget",  "m_StopImageSelectionWidget",
                                   "m_ExclusionImageSelectionWidget"};
} // namespace

// Fixture that adds one node of each image kind on demand. The nodes are members so that a test
// can put a particular kind into a particular selector and still hold the node after it has left
// the data storage.
class StreamlineInputs : public StreamlineViewTest
{
protected:
  // Not done in a SetUp, so each test decides when the nodes appear; a test must call this before
  // it touches the node members, which are null until then.
  void AddEveryKind()
  {
    using namespace vorn::ViewFixtures;
    dwi = harness.AddNode(DwiFromTensor({{30, 5, 5}}), "dwi");
    dti = AddTensors("dti", dwi);
    peaks = AddPeaks("peaks");
    // The corners 0,0,0 and 29,4,4 are the first and last index of the 30 x 5 x 5 grid, the same
    // grid the DWI and the scalars use.
    mask = harness.AddNode(BinaryMask({{30, 5, 5}}, {{0, 0, 0}}, {{29, 4, 4}}), "mask");
    scalars = harness.AddNode(Scalars({{30, 5, 5}}), "scalars");
  }
  QvornSingleNodeSelectionWidget *Selector(const char *name)
  {
    return Control<QvornSingleNodeSelectionWidget>(name);
  }
  // Counts by data type and not by node name, so a bundle stored under an unexpected name is
  // counted too.
  std::size_t Bundles() const
  {
    std::size_t count = 0;
    // Held in a local for the length of the loop, since a range-for over a dereferenced temporary
    // handle would not keep that handle alive.
    const auto all = harness.GetDataStorage()->GetAll();
    for (const auto &node : *all)
      if (dynamic_cast<vorn::FiberBundle *>(node->GetData()) != nullptr)
        ++count;
    return count;
  }

  vorn::DataNode::Pointer dwi, dti, peaks, mask, scalars;
};

TEST_F(StreamlineInputs, DefaultsTrackWithEveryKindOfImageLoaded)
{
  AddEveryKind();
  // Loaded before and after the form was made: no selector picks a node by itself.
  harness.AddNode(vorn::ViewFixtures::DwiFromTensor({{30, 5, 5}}), "dwi2");
  for (const char *name : Selectors)
    EXPECT_TRUE(Selector(name)->GetSelectedNode().IsNull()) << name;
  EXPECT_DOUBLE_EQ(0.5, Double("m_PriorWeightBox")->value());

  // Only the tensor image is selected; the other kinds stay loaded but must not influence the run.
  harness.Select({dti});
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << Texts("Information").join("\n").toStdString();
  const auto bundles = Named("FiberBundle_dti_Streamline");
  ASSERT_EQ(1u, bundles.size());
  // A finished run alone is not enough: a bundle without any line would mean that the default
  // values stop every track.
  EXPECT_GT(dynamic_cast<vorn::FiberBundle *>(bundles[0]->GetData())->GetFiberPolyData()->GetNumberOfLines(), 0);
}

TEST_F(StreamlineInputs, AWrongInputNamesTheFieldAndAddsNothing)
{
  AddEveryKind();
  struct Case
  {
    const char *selector;
    vorn::DataNode::Pointer node;
    // Index for the endpoint rule box. Only the target case uses 1, because under rule 0 the
    // target selector is disabled and its content would be ignored.
    int constraint;
    const char *message;
  };
  const std::vector<Case> cases{
    {"m_SeedImageSelectionWidget", dwi, 0, "Seed image: a DWI cannot be a seed image; choose a mask or '--'."},
    {"m_MaskImageSelectionWidget", scalars, 0,
     "Mask image: \"scalars\" is no mask, it holds values other than 0 and 1 (2); choose a mask or '--'."},
    {"m_StopImageSelectionWidget", dti, 0,
     "Stop ROI image: \"dti\" is a tensor image with 6 values per voxel, not a stop region; choose a mask or '--'."},
    {"m_ExclusionImageSelectionWidget", dwi, 0, "Exclusion ROI image: a DWI cannot be an exclusion region"},
    {"m_TargetImageSelectionWidget", dwi, 1, "Target ROI image: a DWI cannot be a target region"},
    {"m_FaImageSelectionWidget", dwi, 0,
     "FA/GFA image: a DWI cannot be an FA/GFA image; choose a scalar map such as FA or GFA or '--'."}};
  harness.Select({dti});
  // Taken after the fixture nodes are in place, as the baseline that shows no refused start left a
  // node behind.
  const std::size_t nodes = harness.GetDataStorage()->GetAll()->size();
  for (const Case &c : cases)
  {
    // Cleared per case, so that the size check below counts the dialogs of this start alone.
    harness.Dialogs().calls.clear();
    Combo("m_EpConstraintsBox")->setCurrentIndex(c.constraint);
    Selector(c.selector)->SetCurrentSelectedNode(c.node);
    Start();
    ASSERT_EQ(1, harness.Dialogs().calls.size()) << c.selector;
    EXPECT_EQ("Streamline Tractography", harness.Dialogs().calls[0].title) << c.selector;
    // Compares the beginning only, so the table may hold a shortened message, as the exclusion and
    // target rows do.
    EXPECT_TRUE(harness.Dialogs().calls[0].text.startsWith(c.message))
      << harness.Dialogs().calls[0].text.toStdString();
    EXPECT_FALSE(view->IsTrackingRunning()) << c.selector;
    EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isHidden()) << c.selector;
    // Emptied again, so the next case has exactly one wrong input and its message can only come
    // from that one.
    Selector(c.selector)->SetCurrentSelectedNode(nullptr);
  }
  // Lets the event loop run for a moment, so that a node added by a queued event would still show
  // up in the count.
  QTest::qWait(20);
  EXPECT_EQ(nodes, harness.GetDataStorage()->GetAll()->size());

  // A disabled input is not used: the target without an endpoint rule.
  harness.Dialogs().calls.clear();
  // Rule 0 disables the target selector, so the DWI that was refused under rule 1 above may now
  // stay in it without blocking the start.
  Combo("m_EpConstraintsBox")->setCurrentIndex(0);
  Selector("m_TargetImageSelectionWidget")->SetCurrentSelectedNode(dwi);
  EXPECT_FALSE(Selector("m_TargetImageSelectionWidget")->isEnabled());
  // A mask of 0 and 1 and a scalar FA map are fine.
  Selector("m_MaskImageSelectionWidget")->SetCurrentSelectedNode(mask);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty()) << Texts("Information").join("\n").toStdString();
  // Counted over the whole storage: the refused starts and this accepted one together leave a
  // single bundle.
  EXPECT_EQ(1u, Bundles());
}

TEST_F(StreamlineInputs, ARemovedInputLeavesTheViewAtOnce)
{
  AddEveryKind();
  auto *label = Control<QLabel>("m_TensorImageLabel");
  harness.Select({dti, peaks});
  EXPECT_EQ("2 images selected", label->text());
  // Removed from the storage without touching the selection; the label has to follow by itself,
  // from two images to the name of the one that is left.
  harness.GetDataStorage()->Remove(peaks);
  EXPECT_EQ("dti", label->text());
  harness.GetDataStorage()->Remove(dti);
  EXPECT_TRUE(label->text().contains("select in data-manager"));
  // With the last input gone the start button is disabled too, so no run can begin on a removed
  // node.
  EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isEnabled());
}
