// The global tractography view, offscreen: form, labels, parameter files and
// real short runs on the straight tube phantom.
#include "QvornAbstractView.h"
#include "ambrelExtensionType.h"
#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "vornViewTestHarness.h"

#include "vornBoolProperty.h"
#include "vornFiberBundle.h"
#include "vornOdfImage.h"
#include "vornImageCast.h"
#include "vornStringProperty.h"
#include "vornTrackingPhantoms.h"
#include "vornViewFixtures.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace
{
  // Each test gets its own harness and a freshly created view, so slider values, nodes and
  // recorded dialogs do not carry over. The plug-ins are loaded once for the whole suite.
  class GibbsView : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // Function-local statics are built on the first call and live until the process ends, so the
      // plug-ins stay loaded while the tests run.
      static vorn::ViewTestHarness loader(false);
      static const int started = loader.LoadPlugins();
      ASSERT_GE(started, 1);
    }

    void SetUp() override
    {
      view = harness.CreateView("QvornGibbsTrackingView");
      ASSERT_NE(nullptr, view);
    }

    // Finds a child of the view by object name and class; both must match. A miss is reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    template <class T>
    T *Control(const char *name)
    {
      T *widget = harness.GetViewWidget(view)->findChild<T *>(name);
      EXPECT_NE(nullptr, widget) << name;
      return widget;
    }
    QString Label(const char *name) { return Control<QLabel>(name)->text(); }
    QSlider *Slider(const char *name) { return Control<QSlider>(name); }

    /** The tube phantom's ODFs, named "odf", with a DICOM property. */
    vorn::DataNode::Pointer AddOdf(const std::string &name = "odf")
    {
      auto itkOdf = vorn::testing::MakeOdfImage(vorn::testing::StraightPhantom());
      vorn::OdfImage::Pointer odf = vorn::OdfImage::New();
      // A second pointer to the same object, typed as the base class, through which the cast fills
      // the ODF image that goes into the node.
      itk::SmartPointer<vorn::Image> target = odf.GetPointer();
      vorn::CastToVornImage(itkOdf.GetPointer(), target);
      // A marker on the input; the tracking test looks for the same property on the resulting
      // bundle.
      odf->SetProperty("DICOM.0010.0010", vorn::StringProperty::New("Patient^Test"));
      return harness.AddNode(odf, name);
    }

    /** Parameters for a short run. */
    void ShortRun(const char *iterations = "300000")
    {
      Control<QLineEdit>("m_IterationsBox")->setText(iterations);
      // Slider units, not parameter values: by the scales checked in FormDefaultsAndSlotLabels, 10
      // here means a weight of 0.001 and 5 below a length of 5mm.
      Slider("m_ParticleWeightSlider")->setValue(10);
      Slider("m_FiberLengthSlider")->setValue(5);
      // A fixed seed in place of the default -1, which stands for "auto".
      Slider("m_RandomSeedSlider")->setValue(3);
    }

    // Waits until no run is going on, processing events meanwhile. It reads the start button's
    // tooltip and not its enabled state, because start also stays disabled when no input is left,
    // as after the input is removed during a run.
    bool WaitIdle(int milliseconds = 120000)
    {
      auto *stop = Control<QCommandLinkButton>("m_TrackingStop");
      auto *start = Control<QCommandLinkButton>("m_TrackingStart");
      return QTest::qWaitFor([&]() { return !stop->isEnabled() && start->toolTip() != "Tracking in progress."; },
                             milliseconds);
    }

    vorn::ViewTestHarness harness;
    QvornAbstractView *view = nullptr;
  };
} // namespace

TEST_F(GibbsView, FormDefaultsAndSlotLabels)
{
  QWidget *form = harness.GetViewWidget(view);
  EXPECT_EQ("QvornGibbsTrackingViewControls", form->objectName());
  EXPECT_EQ(QSize(463, 1011), form->size());
  EXPECT_EQ("QvornTemplate", form->windowTitle());
  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ("No ODF/tensor image selected.", start->toolTip());
  EXPECT_FALSE(Control<QCommandLinkButton>("m_TrackingStop")->isEnabled());
  EXPECT_EQ("1e9", Control<QLineEdit>("m_IterationsBox")->text());
  EXPECT_EQ("N/A", Control<QLineEdit>("m_OutputFileLabel")->text());
  EXPECT_TRUE(Control<QCheckBox>("m_VisualizationCheckbox")->isChecked());
  // isHidden tells whether the frame itself was hidden; isVisible would also be false when just a
  // parent is not shown.
  EXPECT_TRUE(Control<QFrame>("m_AdvancedFrame")->isHidden());
  for (const char *monitor : {"m_CurrentStepLabel", "m_AcceptedFibersLabel", "m_NumConnectionsLabel",
                              "m_NumParticlesLabel", "m_ProposalAcceptance", "m_TrackingTimeLabel"})
    EXPECT_EQ("-", Label(monitor)) << monitor;

  // One slider with its range and initial value, the label that shows it, the label's first text,
  // and a further value with the text expected for it.
  struct Row
  {
    const char *slider;
    int minimum, maximum, initial;
    const char *label, *initialText;
    int value;
    const char *text;
  };
  // The texts fix the scale of each slider: length, width and balance are tenths (15 gives 1.5
  // mm), start temperature is hundredths (25 gives 0.25), weight and end temperature are
  // ten-thousandths (500 gives 0.05, 5 gives 0.0005). The lowest value of the first three and of
  // the seed reads "auto".
  const std::vector<Row> rows{
    {"m_ParticleLengthSlider", 0, 100, 0, "m_ParticleLengthLabel", "auto", 15, "1.5 mm"},
    {"m_ParticleWidthSlider", 0, 100, 0, "m_ParticleWidthLabel", "auto", 3, "0.3 mm"},
    {"m_ParticleWeightSlider", 0, 1000, 0, "m_ParticleWeightLabel", "auto", 500, "0.05"},
    {"m_StartTempSlider", 1, 100, 10, "m_StartTempLabel", "0.1", 25, "0.25"},
    {"m_EndTempSlider", 1, 99, 10, "m_EndTempLabel", "0.001", 5, "0.0005"},
    {"m_InExBalanceSlider", -50, 50, 0, "m_InExBalanceLabel", "0", -5, "-0.5"},
    {"m_FiberLengthSlider", 0, 500, 20, "m_FiberLengthLabel", "20mm", 20, "20mm"},
    {"m_CurvatureThresholdSlider", 0, 180, 45, "m_CurvatureThresholdLabel", "45°", 90, "90°"},
    {"m_RandomSeedSlider", -1, 100, -1, "m_RandomSeedLabel", "auto", 0, "0"}};
  for (const Row &row : rows)
  {
    QSlider *slider = Slider(row.slider);
    EXPECT_EQ(row.minimum, slider->minimum()) << row.slider;
    EXPECT_EQ(row.maximum, slider->maximum()) << row.slider;
    EXPECT_EQ(row.initial, slider->value()) << row.slider;
    EXPECT_EQ(QString::fromUtf8(row.initialText), Label(row.label)) << row.slider;
    // A slider signals only real changes. Where the test value equals the initial one, as for the
    // fiber length, it goes 20, 21, 20, so that the label has to be written again and is not just
    // left over from the start.
    slider->setValue(row.value == row.initial ? row.value + 1 : row.value);
    slider->setValue(row.value);
    EXPECT_EQ(QString::fromUtf8(row.text), Label(row.label)) << row.slider;
  }
  // Going back to -1 must bring "auto" back, while 0, tested in the loop, is an ordinary seed.
  Slider("m_RandomSeedSlider")->setValue(-1);
  EXPECT_EQ("auto", Label("m_RandomSeedLabel"));

  Control<QCheckBox>("m_AdvancedSettingsCheckbox")->click();
  EXPECT_FALSE(Control<QFrame>("m_AdvancedFrame")->isHidden());

  // An input enables the start.
  harness.AddNode(vorn::ViewFixtures::Odfs({3, 3, 3}), "odf");
  // Adding the node is enough; the test selects nothing in the input box itself.
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ("Start tractography. No further change of parameters possible.", start->toolTip());
  harness.AddNode(vorn::ViewFixtures::Scalars({3, 3, 3}), "scalars");
  EXPECT_EQ(1, Control<QvornDataStorageComboBox>("m_InputImageBox")->count()); // ODF and tensor images only
}

TEST_F(GibbsView, ParameterFiles)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Queued paths are handed out in order, one for each file dialog, and calls records the message
  // boxes shown.
  auto &dialogs = harness.Dialogs();
  auto *save = Control<QCommandLinkButton>("m_SaveTrackingParameters");
  auto *load = Control<QCommandLinkButton>("m_LoadTrackingParameters");

  // Defaults, and the extension added only when missing (case-sensitive).
  dialogs.pathAnswers << folder.filePath("params.GTP") << folder.filePath("params.gtp");
  save->click();
  save->click();
  // The ending .GTP does not count as .gtp, so a second extension is appended; params.gtp is left
  // as it is.
  ASSERT_TRUE(QFile::exists(folder.filePath("params.GTP.gtp")));
  ASSERT_TRUE(QFile::exists(folder.filePath("params.gtp")));
  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.LoadFile(folder.filePath("params.gtp").toLocal8Bit().constData()));
  const auto *root = document.RootElement();
  EXPECT_STREQ("global_tracking_parameter_file", root->Name());
  EXPECT_DOUBLE_EQ(0.1, root->DoubleAttribute("file_version"));
  const auto *set = root->FirstChildElement("parameter_set");
  ASSERT_NE(nullptr, set);
  // Iterations are stored as the text typed, so "1e9" is not expanded to digits.
  EXPECT_STREQ("1e9", set->Attribute("iterations"));
  EXPECT_FLOAT_EQ(0.1f, set->FloatAttribute("temp_start"));
  EXPECT_FLOAT_EQ(0.001f, set->FloatAttribute("temp_end"));
  EXPECT_EQ(20, set->IntAttribute("fiber_length"));
  EXPECT_EQ(45, set->IntAttribute("curvature_threshold"));
  // An "auto" weight is written as 0, the slider's own value for it.
  EXPECT_EQ(0, set->FloatAttribute("particle_weight"));
  // The seed is left out of the file altogether, which is why loading below leaves it alone.
  EXPECT_EQ(nullptr, set->Attribute("random_seed"));

  // Changed controls come back from the file; the seed is never loaded.
  Slider("m_ParticleLengthSlider")->setValue(15);
  // Set to 50 so that the return to 10, from the 0.1 stored in the file, can be seen.
  Slider("m_StartTempSlider")->setValue(50);
  Slider("m_RandomSeedSlider")->setValue(7);
  dialogs.pathAnswers << folder.filePath("params.gtp");
  load->click();
  EXPECT_EQ(0, Slider("m_ParticleLengthSlider")->value());
  EXPECT_EQ("auto", Label("m_ParticleLengthLabel"));
  EXPECT_EQ(10, Slider("m_StartTempSlider")->value());
  EXPECT_EQ("0.1", Label("m_StartTempLabel"));
  // Still the 7 set before loading, since the file holds no seed.
  EXPECT_EQ(7, Slider("m_RandomSeedSlider")->value());

  // Numbers are numbers: the applied values are shown.
  const QString edited = folder.filePath("edited.gtp");
  QFile file(edited);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Hand-written to reach cases that saving does not: temp_start is beyond the slider's range,
  // curvature_threshold is not whole, and fiber_length is missing.
  file.write("<global_tracking_parameter_file file_version=\"0.1\">\n"
             "  <parameter_set iterations=\"5e5\" particle_length=\"1.5\" particle_width=\"0.3\" "
             "particle_weight=\"0.05\" temp_start=\"2\" temp_end=\"0.0005\" inexbalance=\"-0.5\" "
             "curvature_threshold=\"45.000004\"/>\n</global_tracking_parameter_file>\n");
  file.close();
  dialogs.pathAnswers << edited;
  load->click();
  EXPECT_EQ("5e5", Control<QLineEdit>("m_IterationsBox")->text());
  EXPECT_EQ(15, Slider("m_ParticleLengthSlider")->value());
  EXPECT_EQ("1.5 mm", Label("m_ParticleLengthLabel"));
  EXPECT_EQ(3, Slider("m_ParticleWidthSlider")->value());
  EXPECT_EQ(500, Slider("m_ParticleWeightSlider")->value());
  // temp_start of 2 would be slider position 200, but the maximum is 100, and the label shows the
  // 1 that is really applied, not the 2 from the file.
  EXPECT_EQ(100, Slider("m_StartTempSlider")->value()); // clamped
  EXPECT_EQ("1", Label("m_StartTempLabel"));
  EXPECT_EQ(5, Slider("m_EndTempSlider")->value());
  EXPECT_EQ(-5, Slider("m_InExBalanceSlider")->value());
  EXPECT_EQ(0, Slider("m_FiberLengthSlider")->value()); // missing: 0, shown as such
  EXPECT_EQ("0mm", Label("m_FiberLengthLabel"));
  // 45.000004 ends up at the whole degree, and the label shows the slider's value and not the
  // file's text.
  EXPECT_EQ(45, Slider("m_CurvatureThresholdSlider")->value());
  EXPECT_EQ(QString::fromUtf8("45°"), Label("m_CurvatureThresholdLabel"));

  // A file that does not parse, or has no parameter set: a message, no change.
  QFile bad(folder.filePath("bad.gtp"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<global_tracking_parameter_file><other/></global_tracking_parameter_file>");
  bad.close();
  dialogs.calls.clear();
  // The first file is well-formed XML without a parameter_set element, the second does not exist;
  // each must give one warning.
  dialogs.pathAnswers << folder.filePath("bad.gtp") << folder.filePath("missing.gtp");
  load->click();
  load->click();
  EXPECT_EQ(2, dialogs.CallsOf("Warning").size());
  // 15 and "5e5" come from the edited file above, so neither failed load has reset or half applied
  // anything.
  EXPECT_EQ(15, Slider("m_ParticleLengthSlider")->value());
  EXPECT_EQ("5e5", Control<QLineEdit>("m_IterationsBox")->text());

  // A file that cannot be written: a message.
  dialogs.calls.clear();
  // The folders in this path do not exist, so the file cannot be created.
  dialogs.pathAnswers << folder.filePath("no/such/folder/p.gtp");
  save->click();
  EXPECT_EQ(1, dialogs.CallsOf("Warning").size());
  // A cancelled dialog does nothing.
  dialogs.calls.clear();
  // No path is queued any more, so both dialogs return as if cancelled.
  save->click();
  load->click();
  EXPECT_EQ(0, dialogs.CallsOf("Warning").size());
}

TEST_F(GibbsView, TracksTheTubeIntoANodeBelowTheInput)
{
  QTemporaryDir folder;
  // The input must be in the storage before start is clicked, because the button is disabled
  // without one.
  auto input = AddOdf();
  ShortRun();
  harness.Dialogs().pathAnswers << folder.filePath("tracts.fib");
  Control<QToolButton>("m_OutputFileButton")->click();
  EXPECT_EQ(folder.filePath("tracts.fib"), Control<QLineEdit>("m_OutputFileLabel")->text());

  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  start->click();
  start->click(); // refused: the first run is going on
  vorn::DataNode::Pointer node;
  // The wait processes events, so the view can take in the results of the run. Node and button are
  // both awaited: the node alone would not show that start can be used again for the second run.
  ASSERT_TRUE(QTest::qWaitFor(
    [&]()
    {
      node = harness.GetDataStorage()->GetNamedDerivedNode("FiberBundle_odf_Gibbs", input);
      return node.IsNotNull() && start->isEnabled();
    },
    120000));
  ASSERT_TRUE(node.IsNotNull());
  auto *bundle = dynamic_cast<vorn::FiberBundle *>(node->GetData());
  ASSERT_NE(nullptr, bundle);
  EXPECT_GT(bundle->GetNumFibers(), 0u);
  std::string value;
  // The property put on the input by AddOdf has been carried over to the bundle.
  EXPECT_TRUE(bundle->GetPropertyList()->GetStringProperty("DICOM.0010.0010", value));
  const std::vector<std::pair<std::string, std::string>> properties{
    {"DICOM.anatomy.value", "T-A0095"},
    {"DICOM.anatomy.meaning", "White matter of brain and spinal cord"},
    {"DICOM.algo_family_code.value", "sup181_ee03"},
    {"DICOM.algo_family_code.meaning", "Global"},
    {"DICOM.model_code.value", "-"},
    {"DICOM.model_code.meaning", "-"}};
  for (const auto &property : properties)
  {
    EXPECT_TRUE(bundle->GetPropertyList()->GetStringProperty(property.first, value)) << property.first;
    EXPECT_EQ(property.second, value) << property.first;
  }
  // Also shows that the second click started no run of its own, as that would have added another
  // node.
  EXPECT_EQ(1u, harness.GetDataStorage()->GetDerivations(input)->Size()); // one node a run
  // The estimates replace "auto"; the final bundle was saved.
  EXPECT_GT(Slider("m_ParticleLengthSlider")->value(), 0);
  EXPECT_GT(Slider("m_ParticleWidthSlider")->value(), 0);
  EXPECT_NE("-", Label("m_NumParticlesLabel"));
  EXPECT_TRUE(Label("m_TrackingTimeLabel").contains(QRegularExpression("^\\d+h \\d+m \\d+s$")));
  EXPECT_TRUE(QFile::exists(folder.filePath("tracts.fib")));
  // Saving gives exactly one message, for the final bundle and not for intermediate ones.
  ASSERT_EQ(1, harness.Dialogs().CallsOf("Information").size());
  EXPECT_EQ("Fiber bundle saved to", harness.Dialogs().CallsOf("Information")[0].title);
  EXPECT_TRUE(Control<QCommandLinkButton>("m_TrackingStart")->isEnabled());

  // A second run's result is named apart from the first's, which it keeps.
  start->click();
  // The second node is looked up by its numbered name, so a result that replaced the first one or
  // reused its name would time out here.
  ASSERT_TRUE(QTest::qWaitFor(
    [&]()
    {
      return harness.GetDataStorage()->GetNamedDerivedNode("FiberBundle_odf_Gibbs_2", input) != nullptr &&
             start->isEnabled();
    },
    120000));
  // Compares node pointers: the first result must be the same object as before, not a new node
  // under the old name.
  EXPECT_EQ(node, harness.GetDataStorage()->GetNamedDerivedNode("FiberBundle_odf_Gibbs", input));
  EXPECT_EQ(2u, harness.GetDataStorage()->GetDerivations(input)->Size());
}

TEST_F(GibbsView, StopAndRemovalEndARun)
{
  auto input = AddOdf();
  // Far more iterations than can finish during the test, so the run ends only through a removal or
  // a stop.
  ShortRun("1e9");
  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  auto *stop = Control<QCommandLinkButton>("m_TrackingStop");
  start->click();
  ASSERT_TRUE(QTest::qWaitFor([&]() { return stop->isEnabled(); }, 10000));
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("m_IterationsBox")->isEnabled());
  // Removing another node does not stop the run; removing the input does.
  auto other = harness.AddNode(vorn::ViewFixtures::Scalars({3, 3, 3}), "other");
  harness.GetDataStorage()->Remove(other);
  // Checked right after the removal; the run must go on when the removed node is not its input.
  EXPECT_TRUE(stop->isEnabled());
  // Gives the run time to get going, so that the removal hits it in the middle of its work.
  QTest::qWait(1500);
  harness.GetDataStorage()->Remove(input);
  // No events are processed between the removal and this check, so the view must react within the
  // Remove call itself.
  EXPECT_EQ("Stopping Tractography ...", stop->text());
  // Start cannot become enabled here as the input is gone, which is the case WaitIdle allows for.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ("Stop Tractography", stop->text());
  EXPECT_TRUE(harness.Dialogs().CallsOf("Warning").isEmpty());
  // The fibers reached are kept, at the top now that their input is gone.
  const auto *left = harness.GetDataStorage()->GetNamedNode("FiberBundle_odf_Gibbs");
  // How far the run gets in the time given is not fixed, so having no fibers, and thus no node, is
  // accepted too.
  if (left != nullptr)
  {
    // With its source removed, a kept result must have no parent left in the storage.
    EXPECT_EQ(0u, harness.GetDataStorage()->GetSources(left)->Size());
  }

  // Stop: the fibers reached so far still make a node (when there are any).
  auto second = AddOdf("odf2");
  // Selected explicitly, so that the run does not depend on what the box does after its former
  // node was removed.
  Control<QvornDataStorageComboBox>("m_InputImageBox")->SetSelectedNode(second);
  start->click();
  ASSERT_TRUE(QTest::qWaitFor([&]() { return stop->isEnabled(); }, 10000));
  QTest::qWait(3000);
  stop->click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(harness.Dialogs().CallsOf("Warning").isEmpty());
  const auto children = harness.GetDataStorage()->GetDerivations(second);
  // Either no node or one, depending on whether fibers had been accepted by then; never one for
  // each intermediate state.
  EXPECT_LE(children->Size(), 1u);
}

TEST_F(GibbsView, DestroyingTheViewStopsTheRun)
{
  AddOdf();
  ShortRun("1e9");
  Control<QCommandLinkButton>("m_TrackingStart")->click();
  // Lets the run start, so that the view is destroyed while the thread is working.
  QTest::qWait(500);
  ambrel::ExtensionType::destroy("QvornGibbsTrackingView", view); // returns once the thread has ended
  // The pointer no longer refers to a live view, so it is cleared to keep later code from using
  // it.
  view = nullptr;
  // There is no value to compare: the test passes by getting here, and a run that did not end
  // would make destroy hang.
  SUCCEED();
}

TEST_F(GibbsView, NoInputGivesAMessage)
{
  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  // Called by name because the start button is disabled without an input and a click on it would
  // do nothing. invokeMethod returns false if no such invokable method exists.
  ASSERT_TRUE(QMetaObject::invokeMethod(view, "StartGibbsTracking"));
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Warning", harness.Dialogs().calls[0].title);
  EXPECT_EQ("Please load and select a Odf image before starting image processing.", harness.Dialogs().calls[0].text);
  EXPECT_FALSE(start->isEnabled());
}

TEST_F(GibbsView, AFailedRunGivesACriticalBoxAndNoNode)
{
  auto input = AddOdf();
  ShortRun("-5"); // refused by the filter
  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  start->click();
  // Waits for a dialog and not for a node, since a failed run adds none.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !harness.Dialogs().calls.isEmpty(); }, 60000));
  // One box in total, of any kind, so the failure is not reported twice.
  ASSERT_EQ(1, harness.Dialogs().calls.size());
  EXPECT_EQ("Critical", harness.Dialogs().calls[0].kind);
  EXPECT_EQ("Gibbs Tracking", harness.Dialogs().calls[0].title);
  EXPECT_EQ("An internal error occured. Tracking aborted.\n Please check the log for details.",
            harness.Dialogs().calls[0].text);
  EXPECT_EQ(0u, harness.GetDataStorage()->GetDerivations(input)->Size());
  // The input is still there, so the user can correct the parameters and start again.
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(0, Slider("m_ParticleLengthSlider")->value()); // no estimates written back
}

TEST_F(GibbsView, MonitorTime)
{
  // The cases cover zero, a carry into minutes (125 = 2 * 60 + 5) and one into hours (3725 = 3600
  // + 2 * 60 + 5); fields are not padded with zeros.
  for (const auto &c : std::vector<std::pair<qulonglong, QString>>{{0, "0h 0m 0s"}, {125, "0h 2m 5s"}, {3725, "1h 2m 5s"}})
  {
    QString text;
    // The argument type must match the method's signature by name, hence qulonglong in the table
    // as well. View and test share a thread, so the call is direct and text is filled on return.
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "FormatTrackingTime", Q_RETURN_ARG(QString, text), Q_ARG(qulonglong, c.first)));
    EXPECT_EQ(c.second, text);
  }
}

TEST_F(GibbsView, MonitorSpeedAndTimeLeft)
{
  // The arguments of FormatSpeed, in its order, with the expected text.
  struct Case
  {
    double step, iterations, seconds;
    bool running;
    QString text;
  };
  // A long run: 0.65 % of 1e9 iterations in 36 s.
  for (const Case &c : std::vector<Case>{{0, 1e9, 5, true, "-"},
                                         {6.5e6, 1e9, 36, true, "180556 iterations/s, 1h 31m 42s left"},
                                         {1000, 2000, 10, true, "100 iterations/s, 0h 0m 10s left"},
                                         {2000, 2000, 20, false, "100 iterations/s"},
                                         {10, 1e12, 100, true, "0 iterations/s, more than a year left"}})
  {
    QString text;
    ASSERT_TRUE(QMetaObject::invokeMethod(view, "FormatSpeed", Q_RETURN_ARG(QString, text), Q_ARG(double, c.step),
                                          Q_ARG(double, c.iterations), Q_ARG(double, c.seconds),
                                          Q_ARG(bool, c.running)));
    EXPECT_EQ(c.text, text);
  }
}

TEST_F(GibbsView, NoAcceptedFibersAddNoNode)
{
  QTemporaryDir folder;
  auto input = AddOdf();
  ShortRun();
  // Must follow ShortRun, which sets this slider to 5. 500 is the slider's maximum.
  Slider("m_FiberLengthSlider")->setValue(500); // longer than the phantom
  harness.Dialogs().pathAnswers << folder.filePath("tracts.fib");
  Control<QToolButton>("m_OutputFileButton")->click();
  auto *start = Control<QCommandLinkButton>("m_TrackingStart");
  start->click();
  // No node will appear to wait for, and start is enabled before the run too, so the particle
  // count leaving "-" serves as the sign that the run has reported.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return Label("m_NumParticlesLabel") != "-" && start->isEnabled(); }, 120000));
  EXPECT_EQ("0", Label("m_AcceptedFibersLabel"));
  EXPECT_EQ(0u, harness.GetDataStorage()->GetDerivations(input)->Size());
  // An output path was chosen, but with no accepted fibers neither a file nor a message about
  // saving may appear.
  EXPECT_FALSE(QFile::exists(folder.filePath("tracts.fib")));
  EXPECT_TRUE(harness.Dialogs().CallsOf("Information").isEmpty());
}
