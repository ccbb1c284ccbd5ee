// The quantification view driven through the view harness: its form, its
// choices and the nodes it adds.
#include "QvornFiberQuantificationView.h"

#include "QvornDataStorageComboBox.h"
#include "vornViewTestHarness.h"

#include "vornFiberBundle.h"
#include "vornImageCast.h"
#include "vornLabelSetImage.h"
#include "vornPeakImage.h"
#include "vornPointSet.h"
#include "vornTestCapturingLogBackend.h"

#include <itkImage.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace
{
  /** Parallel fibers along x through y, z in {4, 5, 6}, x from 2 to 9. */
  vorn::FiberBundle::Pointer Rod()
  {
    // Three y by three z positions give nine fibers of eight points, 72 points in all; each fiber
    // has points of its own.
    vtkNew<vtkPolyData> polyData;
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (int y = 4; y <= 6; ++y)
      for (int z = 4; z <= 6; ++z)
      {
        // The cell is opened with its length before it takes its point ids, so 8 has to match the
        // x loop, which runs from 2 to 9 inclusive.
        lines->InsertNextCell(8);
        for (int x = 2; x <= 9; ++x)
          lines->InsertCellPoint(points->InsertNextPoint(x, y, z));
      }
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return vorn::FiberBundle::New(polyData.GetPointer());
  }

  vorn::Image::Pointer Reference(unsigned int n)
  {
    using FloatImage = itk::Image<float, 3>;
    // With ITK's default spacing 1 and origin 0, n = 12 puts the voxel centres at 0 to 11 on each
    // axis, which covers the rod (x up to 9, y and z up to 6).
    auto itkImage = FloatImage::New();
    FloatImage::SizeType size = {{n, n, n}};
    itkImage->SetRegions(size);
    itkImage->Allocate();
    // Allocate alone leaves the voxel values undefined, so the buffer is filled before the cast.
    itkImage->FillBuffer(1);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(itkImage.GetPointer(), image);
    return image;
  }

  class FiberQuantification : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics run LoadPlugins once per process and keep the loading harness alive
      // until the process ends, beyond the last test.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }
    void SetUp() override
    {
      QvornAbstractView *created = harness.CreateView("QvornFiberQuantificationView");
      ASSERT_NE(nullptr, created);
      // The static_cast below checks nothing at run time, so the class name has to match first; a
      // mismatch ends SetUp and the test body does not run.
      ASSERT_STREQ("QvornFiberQuantificationView", created->metaObject()->className());
      view = static_cast<QvornFiberQuantificationView *>(created);
      auto *widget = harness.GetViewWidget(view);
      // findChild looks up the object name given in the form and yields null if the name or the
      // widget type differs. Renaming a widget therefore shows up in the loop below and not as a
      // crash in a test.
      c.m_GenerationBox = widget->findChild<QComboBox *>("m_GenerationBox");
      c.m_FiberDirNormBox = widget->findChild<QComboBox *>("m_FiberDirNormBox");
      c.m_TractBox = widget->findChild<QvornDataStorageComboBox *>("m_TractBox");
      c.m_ImageBox = widget->findChild<QvornDataStorageComboBox *>("m_ImageBox");
      c.m_ProcessFiberBundleButton = widget->findChild<QAbstractButton *>("m_ProcessFiberBundleButton");
      c.m_ExtractFiberPeaks = widget->findChild<QAbstractButton *>("m_ExtractFiberPeaks");
      c.m_MaxNumDirections = widget->findChild<QSpinBox *>("m_MaxNumDirections");
      c.m_AngularThreshold = widget->findChild<QDoubleSpinBox *>("m_AngularThreshold");
      c.m_NumDirectionsBox = widget->findChild<QCheckBox *>("m_NumDirectionsBox");
      for (QObject *control : std::initializer_list<QObject *>{c.m_GenerationBox, c.m_FiberDirNormBox, c.m_TractBox,
                                                               c.m_ImageBox, c.m_ProcessFiberBundleButton,
                                                               c.m_ExtractFiberPeaks, c.m_MaxNumDirections,
                                                               c.m_AngularThreshold, c.m_NumDirectionsBox})
        ASSERT_NE(nullptr, control);
    }
    // Presses the button for one entry of the generation box and returns the node this adds. The
    // node is taken from the end of the storage and not looked up by name, since several kinds
    // share a name. Null means that nothing was added.
    vorn::DataNode::Pointer Generate(int kind)
    {
      controls->m_GenerationBox->setCurrentIndex(kind);
      const std::size_t before = harness.GetDataStorage()->GetAll()->Size();
      controls->m_ProcessFiberBundleButton->click();
      const auto all = harness.GetDataStorage()->GetAll();
      // EXPECT and not ASSERT, because ASSERT needs a function that returns void; the size is
      // therefore tested again in the return.
      EXPECT_EQ(before + 1, all->Size()) << kind;
      return all->Size() > before ? all->back() : nullptr;
    }

    vorn::ViewTestHarness harness;
    QvornFiberQuantificationView *view = nullptr;
    // The braces at the end of the member set all these pointers to null until SetUp has found the
    // widgets.
    struct
    {
      QComboBox *m_GenerationBox, *m_FiberDirNormBox;
      QvornDataStorageComboBox *m_TractBox, *m_ImageBox;
      QAbstractButton *m_ProcessFiberBundleButton, *m_ExtractFiberPeaks;
      QSpinBox *m_MaxNumDirections;
      QDoubleSpinBox *m_AngularThreshold;
      QCheckBox *m_NumDirectionsBox;
    } c{};
    // The struct has no name, hence decltype. Tests go through this pointer, which stays reachable
    // where a local variable called c hides the member.
    decltype(c) *controls = &c;
  };
} // namespace

TEST_F(FiberQuantification, FormChoicesAndButtonsFollowTheTractogramBox)
{
  EXPECT_EQ(10, controls->m_GenerationBox->count());
  // Index 8 is the same entry that gives "rod_visitations" in the naming test, so reordering the
  // box breaks both.
  EXPECT_EQ("Streamline Visitation Count", controls->m_GenerationBox->itemText(8));
  EXPECT_EQ(3, controls->m_MaxNumDirections->value());
  EXPECT_DOUBLE_EQ(30.0, controls->m_AngularThreshold->value());
  EXPECT_FALSE(controls->m_ProcessFiberBundleButton->isEnabled());
  EXPECT_FALSE(controls->m_ExtractFiberPeaks->isEnabled());
  EXPECT_EQ("--", controls->m_ImageBox->itemText(0));

  auto bundleNode = harness.AddNode(Rod(), "rod");
  harness.AddNode(Reference(12), "reference");
  // Nothing is selected here, so the buttons and the bundle list have to get the rod from the
  // tractogram box alone.
  harness.Select({});
  EXPECT_TRUE(controls->m_ProcessFiberBundleButton->isEnabled());
  EXPECT_TRUE(controls->m_ExtractFiberPeaks->isEnabled());
  ASSERT_EQ(1u, view->GetSelectedBundleNodes().size());
  EXPECT_EQ(bundleNode, view->GetSelectedBundleNodes().front());
  EXPECT_TRUE(view->GetSelectedImage().IsNull()); // "--" stays chosen
  // findText gives -1 for no match: the tractogram box does not list the image.
  EXPECT_EQ(-1, controls->m_TractBox->findText("reference"));

  view->SetFocus();
  harness.GetDataStorage()->Remove(bundleNode);
  EXPECT_FALSE(controls->m_ProcessFiberBundleButton->isEnabled());
  // The backend has to exist before the slot runs, or the warning would not be among its records.
  vorn::testing::CapturingLogBackend log;
  // The button is disabled by now and click() on a disabled button does nothing, so the slot is
  // called by name. invokeMethod returns false if no such slot exists.
  ASSERT_TRUE(QMetaObject::invokeMethod(view, "ProcessSelectedBundles"));
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Warning", harness.Dialogs().CallsOf("Information").front().title);
  EXPECT_EQ("No fibe bundle selected!", harness.Dialogs().CallsOf("Information").front().text);
  bool warned = false;
  for (const auto &record : log.Records())
    warned = warned || (record.level == vorn::Warn && record.message == "no fibe bundle selected");
  EXPECT_TRUE(warned);
}

TEST_F(FiberQuantification, OutputsAreNamedAndAddedAtTopLevel)
{
  harness.AddNode(Rod(), "rod");
  // Pairs of box index and expected node name. Kinds 0 and 1 share a name, as do 4 and 5, and kind
  // 3 has the name of the source bundle, so a lookup by name could find the wrong node.
  const std::pair<int, const char *> cases[] = {{0, "rod_TDI"},
                                                {1, "rod_TDI"},
                                                {2, "rod_envelope"},
                                                {3, "rod"},
                                                {4, "rod_fiber_endings"},
                                                {5, "rod_fiber_endings"},
                                                {6, "rod_distance_map"},
                                                {7, "rod_skeleton"},
                                                {8, "rod_visitations"},
                                                {9, "rod_fiber_points"}};
  for (const auto &c : cases)
  {
    vorn::DataNode::Pointer node = Generate(c.first);
    ASSERT_TRUE(node.IsNotNull());
    EXPECT_EQ(c.second, node->GetName());
    // No sources means that the node hangs below no other, not even the rod it was computed from.
    EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(node)->Size());
  }
  EXPECT_NE(nullptr, dynamic_cast<vorn::PointSet *>(harness.GetDataStorage()->GetNamedNode("rod_fiber_points")->GetData()));

  // With a reference: the envelope becomes a segmentation on the reference grid.
  auto referenceNode = harness.AddNode(Reference(12), "reference");
  // Adding the reference is not enough, since the box stays on "--" until an image is chosen.
  controls->m_ImageBox->SetSelectedNode(referenceNode);
  EXPECT_TRUE(view->GetSelectedImage().IsNotNull());
  vorn::DataNode::Pointer envelope = Generate(2);
  auto *segmentation = dynamic_cast<vorn::LabelSetImage *>(envelope->GetData());
  ASSERT_NE(nullptr, segmentation);
  EXPECT_EQ("Tractogram", segmentation->GetActiveLabel()->GetName());
  // 12 is the edge length of the reference, so the segmentation took its grid and not one derived
  // from the fibers.
  EXPECT_EQ(12u, segmentation->GetDimension(0));
}

TEST_F(FiberQuantification, DirectionsBelowTheTractogram)
{
  auto bundleNode = harness.AddNode(Rod(), "rod");
  controls->m_ExtractFiberPeaks->click();
  auto children = harness.GetDataStorage()->GetDerivations(bundleNode, nullptr, true);
  ASSERT_EQ(1u, children->Size());
  EXPECT_EQ("rod_DIRECTIONS", children->front()->GetName());
  EXPECT_NE(nullptr, dynamic_cast<vorn::PeakImage *>(children->front()->GetData()));

  // With the box checked, one click adds two nodes, the number of directions first. Together with
  // the node of the first click that makes three, which is why the new ones are at 1 and 2.
  controls->m_NumDirectionsBox->setChecked(true);
  controls->m_ExtractFiberPeaks->click();
  children = harness.GetDataStorage()->GetDerivations(bundleNode, nullptr, true);
  ASSERT_EQ(3u, children->Size());
  EXPECT_EQ("rod_NUM_DIRECTIONS", children->at(1)->GetName());
  EXPECT_EQ("rod_DIRECTIONS", children->at(2)->GetName());

  // No peaks wanted: the filter refuses, the view reports it and adds nothing.
  controls->m_MaxNumDirections->setValue(0);
  // Counting the whole storage, not just the children of the rod, also catches a node added at top
  // level.
  const std::size_t before = harness.GetDataStorage()->GetAll()->Size();
  controls->m_ExtractFiberPeaks->click();
  EXPECT_EQ(before, harness.GetDataStorage()->GetAll()->Size());
  // The dialogs are counted over the whole test, so this also shows that the two successful clicks
  // reported nothing.
  EXPECT_EQ(1, harness.Dialogs().CallsOf("Information").size());
}
