// The streamline tractography view's selection, refused starts, runs and
// results, with the real tracker on small images, offscreen.
#include "vornStreamlineViewTest.h"

#include "QvornSingleNodeSelectionWidget.h"

#include "vornFiberBundle.h"
#include "vornFloatProperty.h"
#include "vornLookupTable.h"
#include "vornLookupTableProperty.h"
#include "vornStringProperty.h"

#include <QPointer>

#include <vtkPolyData.h>

using vorn::testing::StreamlineViewTest;

namespace
{
  // Gives -1 when the node holds no fibre bundle or the bundle has no polydata, so that case stays
  // apart from an empty bundle, which gives 0. Checks for more than 0 fail on both. The node
  // itself is dereferenced and must not be null.
  vtkIdType NumberOfFibers(const vorn::DataNode::Pointer &node)
  {
    auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
    return bundle != nullptr && bundle->GetFiberPolyData() != nullptr ? bundle->GetFiberPolyData()->GetNumberOfLines()
                                                                      : -1;
  }
} // namespace

// Works through one view from selection to selection, so each step starts with what the previous
// one left. The input is removed last because the closing checks need a view without any.
TEST_F(StreamlineViewTest, SelectionDecidesInputsLabelAndEnabledControls)
{
  using namespace vorn::ViewFixtures;
  auto *label = Control<QLabel>("m_TensorImageLabel");
  auto *start = Control<QCommandLinkButton>("commandLinkButton");
  vorn::DataNode::Pointer dti = AddTensors("dti"), dti2 = AddTensors("dti2"), odf = AddOdfs("odf"),
                          peaks = AddPeaks("peaks"), sh = harness.AddNode(ShCoefficients({{30, 5, 5}}), "sh"),
                          dwi = harness.AddNode(DwiFromTensor({{4, 4, 4}}), "dwi"),
                          mask = harness.AddNode(BinaryMask({{30, 5, 5}}, {{0, 0, 0}}, {{29, 4, 4}}), "mask"),
                          scalars = harness.AddNode(Scalars({{30, 5, 5}}), "scalars");

  // Two tensor images are a valid input in the initial mode. With more than one input the label
  // gives the count instead of a name.
  harness.Select({dti, dti2});
  EXPECT_EQ("2 images selected", label->text());
  EXPECT_TRUE(start->isEnabled());
  // The mask does not count as an input: the label shows the one name, not "2 images selected".
  harness.Select({odf, mask});
  EXPECT_EQ("odf", label->text());
  harness.Select({scalars, mask});
  EXPECT_TRUE(label->text().contains("red"));
  EXPECT_FALSE(start->isEnabled());

  // Enabled controls per first input and mode.
  struct Row
  {
    // Three flags cover five controls: fg stands for the f and g boxes, odfCutoff for the cutoff
    // and the sharpening box, jitter for the peak jitter box alone.
    vorn::DataNode::Pointer input;
    int mode;
    bool fg, odfCutoff, jitter;
  };
  // The same input can change its controls with the mode: dti has f and g in mode 0 but the ODF
  // cutoff in mode 1, and peaks gain the jitter only in mode 1. A DWI gets none of these in either
  // mode.
  const std::vector<Row> rows{{dti, 0, true, false, false},   {dti, 1, false, true, false},
                              {odf, 0, false, true, false},   {sh, 1, false, true, false},
                              {peaks, 0, false, false, false}, {peaks, 1, false, false, true},
                              {dwi, 0, false, false, false},  {dwi, 1, false, false, false}};
  for (const Row &row : rows)
  {
    // Mode and selection are both set before anything is read, so a row does not depend on the one
    // before it.
    Combo("m_ModeBox")->setCurrentIndex(row.mode);
    harness.Select({row.input});
    const std::string what = row.input->GetName() + " mode " + std::to_string(row.mode);
    // The scalar threshold is expected to be enabled in each row, even for a DWI that cannot be
    // started.
    EXPECT_TRUE(Double("m_ScalarThresholdBox")->isEnabled()) << what;
    EXPECT_EQ(row.fg, Double("m_fBox")->isEnabled()) << what;
    EXPECT_EQ(row.fg, Double("m_gBox")->isEnabled()) << what;
    EXPECT_EQ(row.odfCutoff, Double("m_OdfCutoffBox")->isEnabled()) << what;
    EXPECT_EQ(row.odfCutoff, Spin("m_SharpenOdfsBox")->isEnabled()) << what;
    EXPECT_EQ(row.jitter, Double("m_PeakJitterBox")->isEnabled()) << what;
    // This box follows the mode alone, whatever the input: the last row expects it enabled for a
    // DWI.
    EXPECT_EQ(row.mode == 1, Spin("m_TrialsPerSeedBox")->isEnabled()) << what;
  }
  // The target field depends on the endpoint constraint, not on the input: off at the initial
  // constraint, on at index 1.
  EXPECT_FALSE(Control<QvornSingleNodeSelectionWidget>("m_TargetImageSelectionWidget")->isEnabled());
  Combo("m_EpConstraintsBox")->setCurrentIndex(1);
  EXPECT_TRUE(Control<QvornSingleNodeSelectionWidget>("m_TargetImageSelectionWidget")->isEnabled());

  // A DWI first: Start stays off and the field says why, before any press.
  for (const QList<vorn::DataNode::Pointer> &inputs : {QList<vorn::DataNode::Pointer>{dwi}, {dwi, dti}})
  {
    // The second list holds a usable tensor image after the DWI; the first input decides, so Start
    // must stay off there too.
    harness.Select(inputs);
    EXPECT_FALSE(start->isEnabled()) << inputs.size();
    EXPECT_TRUE(label->text().contains("Diffusion-weighted images cannot be tracked directly")) << label->text().toStdString();
    EXPECT_TRUE(start->toolTip().startsWith("Diffusion-weighted images cannot be tracked directly"));
  }
  harness.Select({dwi});
  EXPECT_TRUE(label->text().startsWith("dwi<br>")) << label->text().toStdString();
  // Going back to a valid input has to clear the reason from both the label and the tool tip, or a
  // stale refusal would stay on an enabled button.
  harness.Select({dti});
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ("dti", label->text());
  EXPECT_TRUE(start->toolTip().isEmpty());

  // The input removed: the view forgets it at once and has none.
  harness.GetDataStorage()->Remove(dti);
  // No events are processed between the removal and these checks, so the view has to react within
  // the storage's own notification.
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(label->text().contains("select in data-manager"));
  // Cleared so that the single call counted below can come only from the start that follows.
  harness.Dialogs().calls.clear();
  Start();
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_TRUE(harness.Dialogs().calls[0].text.startsWith("Please select an input image"));
  // The refusal must come before a tracker is created.
  EXPECT_TRUE(view->GetTracker().IsNull());
}

// Each refusal must show exactly one dialog, start no run, leave the controls as they are when
// idle and add nothing to the storage.
TEST_F(StreamlineViewTest, RefusedStartsLeaveTheViewIdle)
{
  using namespace vorn::ViewFixtures;
  auto &dialogs = harness.Dialogs();
  Start();
  ASSERT_EQ(1, dialogs.calls.size());
  EXPECT_EQ("Information", dialogs.calls[0].title);
  // The whole text is compared here, while the table below compares only how a message begins.
  EXPECT_EQ("Please select an input image in the datamaneger (tensor, ODF, peak or dMRI image)!",
            dialogs.calls[0].text);
  EXPECT_TRUE(view->GetTracker().IsNull());

  // These five nodes are all the storage should hold at the end; a node added here also changes
  // the final count.
  vorn::DataNode::Pointer dti = AddTensors("dti"), dti2 = AddTensors("dti2"), odf = AddOdfs("odf"),
                          dwi = harness.AddNode(DwiFromTensor({{4, 4, 4}}), "dwi"),
                          target = harness.AddNode(BinaryMask({{30, 5, 5}}, {{0, 0, 0}}, {{3, 4, 4}}), "target");
  struct Case
  {
    // The mode and constraint fields are indices of their combo boxes, and text is only the
    // beginning of the expected message.
    QList<vorn::DataNode::Pointer> inputs;
    int mode, constraint;
    bool withTarget;
    const char *title, *text;
  };
  // Each row breaks one rule. For example, {dti, dti2} is accepted by the selection test in the
  // initial mode but refused here in mode 1, and constraint 3 is refused although a target is set,
  // because there is no seed image.
  const std::vector<Case> cases{
    {{dwi}, 0, 0, false, "Information", "Diffusion-weighted images cannot be tracked directly"},
    {{dwi, dti}, 1, 0, false, "Information", "Diffusion-weighted images cannot be tracked directly"},
    {{dti, odf}, 0, 0, false, "Information", "Deterministic tensor tractography uses tensor images only"},
    {{dti, dti2}, 1, 0, false, "Information", "Probabilistic tensor tractography is only implemented for single-tensor mode!"},
    {{dti}, 0, 1, false, "Error", "Endpoint constraints are used but no target image is set!"},
    {{dti}, 0, 3, true, "Error",
     "Endpoint constraint EPS_IN_SEED_AND_TARGET is used but no target or no seed image is set!"}};
  for (const Case &c : cases)
  {
    dialogs.calls.clear();
    // Every setting is written for each case, the target included, so nothing carries over from
    // the case before.
    Combo("m_ModeBox")->setCurrentIndex(c.mode);
    Combo("m_EpConstraintsBox")->setCurrentIndex(c.constraint);
    Control<QvornSingleNodeSelectionWidget>("m_TargetImageSelectionWidget")
      ->SetCurrentSelectedNode(c.withTarget ? target.GetPointer() : nullptr);
    harness.Select(c.inputs);
    Start();
    // Asserted rather than expected, because the next lines index the first call and an empty list
    // has none.
    ASSERT_EQ(1, dialogs.calls.size()) << c.text;
    EXPECT_EQ(c.title, dialogs.calls[0].title) << c.text;
    EXPECT_TRUE(dialogs.calls[0].text.startsWith(c.text)) << dialogs.calls[0].text.toStdString();
    EXPECT_FALSE(view->IsTrackingRunning()) << c.text;
    EXPECT_TRUE(Control<QCheckBox>("m_InteractiveBox")->isEnabled()) << c.text;
    EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isHidden()) << c.text;
  }
  // Lets queued events run first, so a node added late would still be counted.
  QTest::qWait(50);
  EXPECT_EQ(5u, harness.GetDataStorage()->GetAll()->size()); // nothing added
}

// Several runs share one view and one storage. The order matters: later steps rely on the handler,
// the nodes and the settings left by earlier ones.
TEST_F(StreamlineViewTest, RunsAddTractogramsAndProbabilityMapsBelowTheInput)
{
  auto &dialogs = harness.Dialogs();
  vorn::DataNode::Pointer dti = AddTensors("dti");
  vorn::Vector3D spacing;
  // Three different spacings show which one is used: the smallest is 2, and the slice thickness of
  // 1 expected below is half of it.
  spacing[0] = 2;
  spacing[1] = 3;
  spacing[2] = 2.5;
  dti->GetData()->GetGeometry(0)->SetSpacing(spacing);
  // A tag set on the input only, so finding it on the tractogram shows that the run passed it on.
  dti->GetData()->SetProperty("DICOM.0010.0010", vorn::StringProperty::New("Patient^Test"));
  harness.Select({dti});
  Check("m_FixSeedBox")->setChecked(true);
  Start();
  // The run goes on after Start returns, so its results may be read only after WaitIdle.
  EXPECT_TRUE(view->IsTrackingRunning());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(dialogs.calls.isEmpty());
  auto bundles = Named("FiberBundle_dti_Streamline");
  ASSERT_EQ(1u, bundles.size());
  EXPECT_GT(NumberOfFibers(bundles[0]), 0);
  EXPECT_EQ(dti, harness.GetDataStorage()->GetSources(bundles[0])->front());
  float thickness = 0;
  EXPECT_TRUE(bundles[0]->GetFloatProperty("Fiber2DSliceThickness", thickness));
  EXPECT_FLOAT_EQ(1.0f, thickness);
  std::string value;
  // The DICOM properties are read from the bundle's data, whereas the slice thickness above
  // belongs to the node.
  EXPECT_TRUE(bundles[0]->GetData()->GetPropertyList()->GetStringProperty("DICOM.0010.0010", value));
  EXPECT_EQ("Patient^Test", value);
  EXPECT_TRUE(bundles[0]->GetData()->GetPropertyList()->GetStringProperty("DICOM.algo_family_code.meaning", value));
  EXPECT_EQ("Deterministic", value);
  // The view still holds the tracker after the run, so its parameters can be read here.
  EXPECT_FLOAT_EQ(0.2f, view->GetTracker()->GetParameters()->m_Compression);

  // The handler is kept for the same inputs in the same order.
  vorn::TrackingDataHandler *handler = view->GetTrackingHandler();
  // The pointer serves only as an identity to compare with later; it is never dereferenced.
  ASSERT_NE(nullptr, handler);
  harness.Select({dti});
  EXPECT_EQ(handler, view->GetTrackingHandler());

  // Changing the kind of output must not drop the handler, since the inputs are the same.
  Check("m_OutputProbMap")->setChecked(true);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(handler, view->GetTrackingHandler());
  auto maps = Named("ProbabilityMap_dti");
  ASSERT_EQ(1u, maps.size());
  EXPECT_EQ(dti, harness.GetDataStorage()->GetSources(maps[0])->front());
  EXPECT_NE(nullptr, dynamic_cast<vorn::Image *>(maps[0]->GetData()));
  float opacity = 0;
  EXPECT_TRUE(maps[0]->GetFloatProperty("opacity", opacity));
  EXPECT_FLOAT_EQ(0.5f, opacity);
  auto *table = dynamic_cast<vorn::LookupTableProperty *>(maps[0]->GetProperty("LookupTable"));
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(4, static_cast<int>(table->GetLookupTable()->GetActiveType()));
  // The slice thickness is set for tractograms only; a probability map must not carry it.
  EXPECT_FALSE(maps[0]->GetFloatProperty("Fiber2DSliceThickness", thickness));

  // Another order of the inputs drops the handler; an unnamed input gives two underscores.
  Check("m_OutputProbMap")->setChecked(false);
  vorn::DataNode::Pointer unnamed = AddTensors("");
  // An added input is enough to drop the handler, even with dti still first. It stays null until a
  // run needs one.
  harness.Select({dti, unnamed});
  EXPECT_EQ(nullptr, view->GetTrackingHandler());
  harness.Select({unnamed});
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(1u, Named("FiberBundle__Streamline").size());

  // A run without streamlines: the warning with its details, no node.
  const std::size_t nodes = harness.GetDataStorage()->GetAll()->size();
  // The threshold is the only setting changed since the same input gave a tractogram, so it alone
  // accounts for the empty result.
  Double("m_ScalarThresholdBox")->setValue(1.0);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(nodes, harness.GetDataStorage()->GetAll()->size());
  ASSERT_EQ(1, dialogs.CallsOf("Warning").size());
  const auto warning = dialogs.CallsOf("Warning")[0];
  EXPECT_EQ("Warning", warning.title);
  EXPECT_TRUE(warning.text.startsWith("No fiberbundle was generated!\n\nNo fibers were generated using the chosen "
                                      "parameters. Typical reasons are:\n\n- Cutoff too high."));
  EXPECT_TRUE(warning.text.endsWith("or decrease the peak jitter (for peak tracking)."));
  EXPECT_FALSE(view->IsTrackingRunning());
  EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isHidden());
}

// Compares the prior handler after four finished runs: with priorA twice, then priorB, then no
// prior.
TEST_F(StreamlineViewTest, PriorHandlerIsReusedForItsNode)
{
  vorn::DataNode::Pointer dti = AddTensors("dti"), priorA = AddPeaks("priorA"), priorB = AddPeaks("priorB");
  harness.Select({dti});
  auto *prior = Control<QvornSingleNodeSelectionWidget>("m_PriorImageSelectionWidget");
  prior->SetCurrentSelectedNode(priorA);
  Start();
  ASSERT_TRUE(WaitIdle());
  vorn::TrackingDataHandler *first = view->GetTrackingPriorHandler();
  ASSERT_NE(nullptr, first);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(first, view->GetTrackingPriorHandler());
  prior->SetCurrentSelectedNode(priorB);
  Start();
  ASSERT_TRUE(WaitIdle());
  vorn::TrackingDataHandler *second = view->GetTrackingPriorHandler();
  EXPECT_NE(first, second);
  // Without a prior the cached one stays.
  prior->SetCurrentSelectedNode(nullptr);
  // The fourth run, which accounts for the four names below. The first has no suffix and the
  // others count from _2.
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(second, view->GetTrackingPriorHandler());
  // Each run's tractogram is named apart from the earlier ones.
  for (const char *name : {"FiberBundle_dti_Streamline", "FiberBundle_dti_Streamline_2", "FiberBundle_dti_Streamline_3",
                           "FiberBundle_dti_Streamline_4"})
    EXPECT_EQ(1u, Named(name).size()) << name;
}

namespace
{
  /** Settings that keep the tracker busy for long (bounded by the fiber limit). */
  void LongRun(QSpinBox *seeds, QSpinBox *fibers)
  {
    // Many seeds keep the run going while the test acts on it. The fibre limit also serves as the
    // upper bound that shows a stopped run ended early.
    seeds->setValue(2000);
    fibers->setValue(400000);
  }
} // namespace

TEST_F(StreamlineViewTest, StopAndModeChangeDuringARun)
{
  vorn::DataNode::Pointer dti = AddTensors("dti");
  harness.Select({dti});
  LongRun(Spin("m_SeedsPerVoxelBox"), Spin("m_NumFibersBox"));
  Start();
  // Without a running tracker the rest would test nothing, so the test ends here.
  ASSERT_TRUE(view->IsTrackingRunning());
  EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton_2")->isHidden());
  EXPECT_FALSE(Control<QCheckBox>("m_InteractiveBox")->isEnabled());
  // A second start is ignored; the status text follows the run.
  Start();
  EXPECT_TRUE(harness.Dialogs().calls.isEmpty());
  // The status box shows the tracker's text once a second; stop once streamlines have been accepted.
  EXPECT_TRUE(QTest::qWaitFor(
    [&]() { return Control<QTextEdit>("m_StatusTextBox")->toPlainText().contains("Seeds"); }, 30000));
  // Reads the tracker directly instead of the slower status box. Stopping before a streamline is
  // accepted would leave no tractogram to check below.
  ASSERT_TRUE(QTest::qWaitFor(
    [&]() { return view->GetTracker()->GetStatusText().find("Accepted streamlines: 0") == std::string::npos; },
    60000));
  vorn::TrackingDataHandler *handler = view->GetTrackingHandler();
  Combo("m_ModeBox")->setCurrentIndex(1);
  EXPECT_EQ(handler, view->GetTrackingHandler()); // deferred while the run lasts
  // The input removed during the run: the result goes to the top.
  harness.GetDataStorage()->Remove(dti);
  // Stopped only after the input was removed, so the result arrives when its parent is gone: it
  // keeps the name made from dti but has no source.
  Control<QCommandLinkButton>("commandLinkButton_2")->click();
  ASSERT_TRUE(WaitIdle(60000));
  // The mode change put off during the run takes effect once it ends and drops the handler.
  EXPECT_EQ(nullptr, view->GetTrackingHandler());
  auto bundles = Named("FiberBundle_dti_Streamline");
  ASSERT_EQ(1u, bundles.size());
  EXPECT_TRUE(harness.GetDataStorage()->GetSources(bundles[0])->empty());
  EXPECT_GT(NumberOfFibers(bundles[0]), 0);
  // Staying below the limit shows that the stop ended the run, not the limit.
  EXPECT_LT(NumberOfFibers(bundles[0]), 400000);
}

TEST_F(StreamlineViewTest, DestroyingTheViewStopsAndJoinsARun)
{
  vorn::DataNode::Pointer dti = AddTensors("dti");
  harness.Select({dti});
  LongRun(Spin("m_SeedsPerVoxelBox"), Spin("m_NumFibersBox"));
  Start();
  ASSERT_TRUE(view->IsTrackingRunning());
  // Gives the run time to get going, so the view is deleted in the middle of it.
  QTest::qWait(200);
  // This reference keeps the tracker alive beyond the view, so its state can still be read after
  // the delete.
  itk::StreamlineTrackingFilter::Pointer tracker = view->GetTracker();
  QPointer<QvornAbstractView> guard(base);
  delete base;
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(tracker->GetStopTracking());
  // Checked right after the delete without waiting: the destructor must return only once the run
  // has ended.
  EXPECT_NE(std::string::npos, tracker->GetStatusText().find("Finished"));
  // Processes events left over from the run; none of them may add a tractogram for the deleted
  // view.
  QTest::qWait(50);
  EXPECT_TRUE(Named("FiberBundle_dti_Streamline").empty());
}
