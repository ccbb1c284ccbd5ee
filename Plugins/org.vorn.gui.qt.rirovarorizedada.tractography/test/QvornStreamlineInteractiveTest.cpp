// Interactive seeding of the streamline tractography view with the harness's
// crosshair, and without any render window part, offscreen.
#include "vornStreamlineViewTest.h"

#include "vornColorProperty.h"
#include "vornEnumerationProperty.h"
#include "vornFiberBundle.h"
#include "vornFloatProperty.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>

using vorn::testing::StreamlineViewTest;

namespace
{
  // Compared in full, line break included, so any change to the wording in the view has to be made
  // here as well.
  const char *const SeedingInfo =
    "Place and move a spherical seed region anywhere in the image by left-clicking and dragging. If the seed region "
    "is colored red, tracking is in progress. If the seed region is colored white, tracking is finished.\nPlacing the "
    "seed region for the first time in a newly selected dataset might cause a short delay, since the tracker needs to "
    "be initialized.";

  // Starts from -1, outside the range of a colour, so a node without a colour property matches
  // neither the white nor the red the tests expect.
  std::array<float, 3> Color(const vorn::DataNode::Pointer &node)
  {
    std::array<float, 3> rgb{{-1, -1, -1}};
    node->GetColor(rgb.data());
    return rgb;
  }

  // Passes false to the base fixture to leave out the render window part. It is a type of its own
  // because TEST_F builds its fixture through the default constructor.
  class StreamlineViewWithoutRenderWindows : public StreamlineViewTest
  {
  protected:
    StreamlineViewWithoutRenderWindows() : StreamlineViewTest(false) {}
  };
} // namespace

TEST_F(StreamlineViewTest, InteractiveSeedingTracksFromTheSphere)
{
  vorn::DataNode::Pointer dti = AddTensors("dti");
  harness.Select({dti});
  vorn::Point3D crosshair;
  crosshair[0] = 10;
  crosshair[1] = 2;
  crosshair[2] = 2;
  // Set before interactive mode is switched on, so the first seed has a known position to be
  // compared with.
  harness.GetRenderWindowPart()->SetSelectedPosition(crosshair);

  Check("m_InteractiveBox")->setChecked(true);
  // An ASSERT, because the next line dereferences the cursor.
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::PointingHandCursor, QApplication::overrideCursor()->shape());
  EXPECT_EQ(QStringList{QString("Information: ") + SeedingInfo}, Texts("Information"));
  EXPECT_TRUE(Control<QCommandLinkButton>("commandLinkButton")->isHidden());
  EXPECT_TRUE(Control<QCommandLinkButton>("commandLinkButton_2")->isHidden());
  EXPECT_FALSE(Spin("m_SeedsPerVoxelBox")->isEnabled());
  auto seeds = Named("InteractiveSeedRegion");
  ASSERT_EQ(1u, seeds.size());
  EXPECT_EQ(seeds[0], view->GetInteractiveSeedNode());
  EXPECT_EQ((std::array<float, 3>{{1, 1, 1}}), Color(seeds[0]));
  auto *shape = dynamic_cast<vorn::EnumerationProperty *>(seeds[0]->GetProperty("Pointset.2D.shape"));
  ASSERT_NE(nullptr, shape);
  EXPECT_EQ(7u, shape->GetValueAsId());
  // Switching the mode on creates the seed node but no seeds yet; these come with the first change
  // of position or parameter.
  EXPECT_TRUE(view->GetSeedPoints().empty());

  // Five seeds: the crosshair and four on the sphere of radius 2.
  Spin("m_NumSeedsBox")->setValue(5);
  // Emitted by hand: setValue raises valueChanged but not editingFinished, which is what the view
  // reacts to here.
  emit Spin("m_NumSeedsBox")->editingFinished();
  ASSERT_EQ(5u, view->GetSeedPoints().size());
  // Has to be read before WaitIdle, while the run is still in progress; afterwards the node is
  // white again, as checked further down.
  EXPECT_EQ((std::array<float, 3>{{1, 0, 0}}), Color(seeds[0]));
  for (unsigned int d = 0; d < 3; ++d)
    EXPECT_FLOAT_EQ(static_cast<float>(crosshair[d]), view->GetSeedPoints()[0][d]);
  for (std::size_t i = 1; i < 5; ++i)
    EXPECT_NEAR(2.0, view->GetSeedPoints()[i].EuclideanDistanceTo(view->GetSeedPoints()[0]), 1e-4);
  // Both size properties are expected at 4, twice the distance of 2 between the centre and the
  // outer seeds.
  float size = 0;
  EXPECT_TRUE(seeds[0]->GetFloatProperty("pointsize", size));
  EXPECT_FLOAT_EQ(4.0f, size);
  EXPECT_TRUE(seeds[0]->GetFloatProperty("point 2D size", size));
  EXPECT_FLOAT_EQ(4.0f, size);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ((std::array<float, 3>{{1, 1, 1}}), Color(seeds[0]));
  auto results = Named("Interactive");
  ASSERT_EQ(1u, results.size());
  EXPECT_NE(nullptr, dynamic_cast<vorn::FiberBundle *>(results[0]->GetData()));
  // The interactive result has no source node, so it is not attached below the selected tensor
  // image.
  EXPECT_TRUE(harness.GetDataStorage()->GetSources(results[0])->empty());

  // A slice change re-tracks into the same node.
  itk::StreamlineTrackingFilter::Pointer tracker = view->GetTracker();
  // Each run makes a new tracker, so comparing the tracker before and after tells whether a run
  // was started. The smart pointer held here keeps the old one alive, so its address cannot be
  // reused by the new one.
  harness.GetRenderWindowPart()->AnnounceSliceChange();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(tracker, view->GetTracker());
  // Compares the node pointers, so a result replaced by a new node of the same name would fail.
  EXPECT_EQ(results, Named("Interactive"));
  // A result node the user removed is made anew.
  harness.GetDataStorage()->Remove(results[0]);
  harness.GetRenderWindowPart()->AnnounceSliceChange();
  ASSERT_TRUE(WaitIdle());
  results = Named("Interactive");
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(results[0], view->GetInteractiveResultNode());

  // Leaving an unchanged spin box does not re-track; a changed one does.
  tracker = view->GetTracker();
  emit Double("m_StepSizeBox")->editingFinished();
  // Needs no wait, since the tracker is replaced while the signal is being handled, as the changed
  // value shows just below.
  EXPECT_EQ(tracker, view->GetTracker());
  Double("m_StepSizeBox")->setValue(0.6);
  emit Double("m_StepSizeBox")->editingFinished();
  EXPECT_NE(tracker, view->GetTracker());
  // The run must end before the tracker is taken as the baseline for the next checks.
  ASSERT_TRUE(WaitIdle());

  // The six unconnected controls never re-track.
  tracker = view->GetTracker();
  Double("m_PriorWeightBox")->setValue(0.9);
  emit Double("m_PriorWeightBox")->editingFinished();
  for (const char *box : {"m_PriorAsMaskBox", "m_NewDirectionsFromPriorBox", "m_FixSeedBox", "m_ResampleFibersBox"})
    Check(box)->setChecked(!Check(box)->isChecked());
  // Switched off and on again, so it ends as it began and later changes still lead to a run.
  Check("m_ParamUpdateBox")->setChecked(false);
  Check("m_ParamUpdateBox")->setChecked(true);
  EXPECT_EQ(tracker, view->GetTracker());

  // A load that differs in spin-box values only starts no run.
  QTemporaryDir folder;
  const QString file = folder.path() + "/p.stp";
  harness.Dialogs().pathAnswers << file;
  Invoke("SaveParameters");
  // Neither value is followed by editingFinished, so these edits start no run themselves. The file
  // still holds 0 samples, and reading 0 back proves that the load took effect although the
  // tracker stayed the same.
  Spin("m_NumSamplesBox")->setValue(3);
  Double("m_MaxTractLengthBox")->setValue(300);
  harness.Dialogs().pathAnswers << file;
  Invoke("LoadParameters");
  EXPECT_EQ(0, Spin("m_NumSamplesBox")->value());
  EXPECT_EQ(tracker, view->GetTracker());

  // Switching the output kind drops the interactive result and re-tracks.
  Check("m_OutputProbMap")->setChecked(true);
  // The local vector still owns the removed node, so it can be looked up safely by pointer.
  EXPECT_FALSE(harness.GetDataStorage()->Exists(results[0]));
  EXPECT_NE(tracker, view->GetTracker());
  ASSERT_TRUE(WaitIdle());
  results = Named("Interactive");
  ASSERT_EQ(1u, results.size());
  EXPECT_NE(nullptr, dynamic_cast<vorn::Image *>(results[0]->GetData()));
  float thickness = 0;
  EXPECT_TRUE(results[0]->GetFloatProperty("Fiber2DSliceThickness", thickness));

  // Off: cursor back, seed and result stay; on again: a new seed node, no second info box.
  Check("m_InteractiveBox")->setChecked(false);
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  EXPECT_TRUE(view->GetInteractiveSeedNode().IsNull());
  EXPECT_TRUE(view->GetInteractiveResultNode().IsNull());
  EXPECT_EQ(1u, Named("InteractiveSeedRegion").size());
  EXPECT_EQ(1u, Named("Interactive").size());
  EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isHidden());
  Check("m_InteractiveBox")->setChecked(true);
  // Two, because the seed region of the first session was left in the storage and the view has let
  // go of it.
  EXPECT_EQ(2u, Named("InteractiveSeedRegion").size());
  EXPECT_EQ(1, Texts("Information").size());

  // Hiding the view leaves interactive mode with the cursor stack balanced.
  harness.Hide(base);
  EXPECT_FALSE(Check("m_InteractiveBox")->isChecked());
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  tracker = view->GetTracker();
  Start();
  // The tracker was read after hiding, so equality here means that the start request itself did
  // nothing.
  EXPECT_EQ(tracker, view->GetTracker()); // hidden: no run
  harness.Show(base);
}

TEST_F(StreamlineViewWithoutRenderWindows, InteractiveSeedingWithoutRenderWindowsSkipsTheSeeds)
{
  vorn::DataNode::Pointer dti = AddTensors("dti");
  harness.Select({dti});
  Check("m_InteractiveBox")->setChecked(true);
  // The slots are called by name through the meta object; invokeMethod returns false if there is
  // no such slot, which keeps a renamed one from passing unnoticed.
  ASSERT_TRUE(QMetaObject::invokeMethod(base, "InteractiveSeedChanged", Q_ARG(bool, true)));
  ASSERT_TRUE(QMetaObject::invokeMethod(base, "OnSliceChanged"));
  EXPECT_TRUE(view->GetSeedPoints().empty());
  // With no crosshair to read a position from, both calls end before a tracker is made, and the
  // seed node stays white and never turns red.
  EXPECT_TRUE(view->GetTracker().IsNull());
  EXPECT_EQ((std::array<float, 3>{{1, 1, 1}}), Color(view->GetInteractiveSeedNode()));
  harness.Hide(base);
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}
