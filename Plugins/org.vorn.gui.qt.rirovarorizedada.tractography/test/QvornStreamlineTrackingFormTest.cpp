// The streamline tractography view's form and its parameter files, offscreen.
#include "vornStreamlineViewTest.h"

#include <QFile>
#include <QFrame>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBox>

#include <functional>

using vorn::testing::StreamlineViewTest;

// Pins the form as the user first sees it. The view reads its parameters from these controls, so a
// changed default or range here also changes what a run does.
TEST_F(StreamlineViewTest, FormDefaultsRangesAndTexts)
{
  QWidget *form = harness.GetViewWidget(base);
  EXPECT_EQ("QvornStreamlineTrackingViewControls", form->objectName());
  EXPECT_EQ(QSize(453, 859), form->size());
  auto *toolBox = Control<QToolBox>("toolBox");
  EXPECT_EQ(700, toolBox->font().weight());
  // An ASSERT, since the loop below indexes seven pages and would otherwise ask for texts that do
  // not exist.
  ASSERT_EQ(7, toolBox->count());
  EXPECT_EQ(0, toolBox->currentIndex());
  const QStringList pages{"Seeding",           "ROI Constraints",      "Tractography Parameters",
                          "Tractography Prior", "Neighborhood Sampling", "Data Handling",
                          "Output and Postprocessing"};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(pages[i], toolBox->itemText(i));
  EXPECT_FALSE(Control<QCommandLinkButton>("commandLinkButton")->isEnabled());
  EXPECT_TRUE(Control<QLabel>("m_TensorImageLabel")->text().contains("select in data-manager"));
  EXPECT_TRUE(Control<QLabel>("m_TensorImageLabel")->text().contains("red"));
  EXPECT_TRUE(Control<QCommandLinkButton>("commandLinkButton_2")->isHidden());
  EXPECT_TRUE(Control<QTextEdit>("m_StatusTextBox")->isHidden());
  // The default path depends on the working directory of the process, so it is built here in the
  // same way and not written out.
  EXPECT_EQ(QDir::currentPath() + "/param.stp", view->GetParameterFilePath());

  // One expected integer box per row; the name is streamed into each check so that a failure tells
  // which row is meant.
  struct IntRow
  {
    const char *name;
    int minimum, maximum, value;
  };
  // A minimum of -1 lies outside the natural range of a count or an angle, and three of these
  // boxes start there or can reach it.
  for (const IntRow &row : std::vector<IntRow>{{"m_NumSeedsBox", 1, 9999999, 50},
                                               {"m_SeedsPerVoxelBox", 1, 9999999, 1},
                                               {"m_TrialsPerSeedBox", 1, 999, 10},
                                               {"m_NumFibersBox", -1, 999999999, -1},
                                               {"m_SharpenOdfsBox", 1, 99, 8},
                                               {"m_AngularThresholdBox", -1, 90, -1},
                                               {"m_LoopCheckBox", -1, 180, 30},
                                               {"m_NumSamplesBox", 0, 50, 0}})
  {
    QSpinBox *box = Spin(row.name);
    EXPECT_EQ(row.minimum, box->minimum()) << row.name;
    EXPECT_EQ(row.maximum, box->maximum()) << row.name;
    EXPECT_EQ(row.value, box->value()) << row.name;
  }
  // Decimals are part of the row because QDoubleSpinBox rounds its value to them: 0.00025 survives
  // with five decimals but would become 0 with two.
  struct DoubleRow
  {
    const char *name;
    int decimals;
    double minimum, maximum, step, value;
  };
  for (const DoubleRow &row : std::vector<DoubleRow>{{"m_SeedRadiusBox", 2, 0, 50, 0.1, 2.0},
                                                     {"m_ScalarThresholdBox", 5, 0, 1, 0.1, 0.1},
                                                     {"m_OdfCutoffBox", 5, 0, 1, 0.1, 0.00025},
                                                     {"m_StepSizeBox", 2, 0.01, 10, 0.1, 0.5},
                                                     {"m_MinTractLengthBox", 1, 0, 999, 1, 20.0},
                                                     {"m_MaxTractLengthBox", 1, 0, 999, 1, 400.0},
                                                     {"m_fBox", 2, 0, 1, 0.1, 1.0},
                                                     {"m_gBox", 2, 0, 1, 0.1, 0.0},
                                                     {"m_PeakJitterBox", 3, 0, 1, 0.1, 0.01},
                                                     {"m_PriorWeightBox", 2, 0, 1, 0.1, 0.5},
                                                     {"m_SamplingDistanceBox", 2, 0, 10, 0.1, 0.25}})
  {
    QDoubleSpinBox *box = Double(row.name);
    EXPECT_EQ(row.decimals, box->decimals()) << row.name;
    EXPECT_DOUBLE_EQ(row.minimum, box->minimum()) << row.name;
    EXPECT_DOUBLE_EQ(row.maximum, box->maximum()) << row.name;
    EXPECT_DOUBLE_EQ(row.step, box->singleStep()) << row.name;
    EXPECT_DOUBLE_EQ(row.value, box->value()) << row.name;
  }
  // Trailing zeros are stripped from the shown text first, so the check is about the digits the
  // user can read and not about padding.
  EXPECT_EQ("0.00025", Double("m_OdfCutoffBox")->text().remove(QRegularExpression("0+$")));
  // Values beyond the range are clamped and not refused: 0.001 becomes the minimum 0.01 and 11
  // becomes the maximum 10, so the step can never be zero.
  Double("m_StepSizeBox")->setValue(0.001);
  EXPECT_DOUBLE_EQ(0.01, Double("m_StepSizeBox")->value());
  Double("m_StepSizeBox")->setValue(11);
  EXPECT_DOUBLE_EQ(10, Double("m_StepSizeBox")->value());

  // Only these seven boxes start checked.
  const QStringList checked{"m_ParamUpdateBox",   "m_SecondOrderBox",       "m_PriorAsMaskBox",
                            "m_NewDirectionsFromPriorBox", "m_InterpolationBox", "m_MaskInterpolationBox",
                            "m_ResampleFibersBox"};
  // Counts every check box of the form, so that a newly added one fails the total below until its
  // default has been considered here.
  int boxes = 0;
  for (QCheckBox *box : form->findChildren<QCheckBox *>())
  {
    ++boxes;
    // Checks both directions at once: a listed box must be checked and an unlisted one must not
    // be.
    EXPECT_EQ(checked.contains(box->objectName()), box->isChecked()) << box->objectName().toStdString();
  }
  EXPECT_EQ(18, boxes);

  // The order matters as much as the wording, because the index in this box is taken as the
  // endpoint rule when the parameters are read.
  const QStringList constraints{"No Constraints on EP locations",
                                "Both EPs in Target Image",
                                "Both EPs in Target Image But Different Label",
                                "One EP in Seed Image and One EP in Target Image",
                                "At Least One EP in Target Image",
                                "Exactly One EP in Target Image",
                                "No EP in Target Image"};
  ASSERT_EQ(7, Combo("m_EpConstraintsBox")->count());
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(constraints[i], Combo("m_EpConstraintsBox")->itemText(i));
  ASSERT_EQ(2, Combo("m_ModeBox")->count());
  EXPECT_EQ("Deterministic", Combo("m_ModeBox")->itemText(0));
  EXPECT_EQ("Probabilistic", Combo("m_ModeBox")->itemText(1));
  EXPECT_EQ(0, Combo("m_ModeBox")->currentIndex());
  EXPECT_EQ(0, Combo("m_EpConstraintsBox")->currentIndex());
}

namespace
{
  /** Every one of the 38 controls of a parameter record, read as text. */
  QStringList ControlValues(QWidget *form)
  {
    // The update box is left out on purpose of this list: it is not among the controls compared
    // after a load.
    const char *const names[] = {
      "m_SeedRadiusBox",     "m_NumSeedsBox",         "m_InteractiveBox",     "m_ResampleFibersBox",
      "m_NumFibersBox",      "m_ScalarThresholdBox",  "m_fBox",               "m_gBox",
      "m_OdfCutoffBox",      "m_SharpenOdfsBox",      "m_PriorWeightBox",     "m_PriorAsMaskBox",
      "m_NewDirectionsFromPriorBox", "m_PriorFlipXBox", "m_PriorFlipYBox",    "m_PriorFlipZBox",
      "m_FlipXBox",          "m_FlipYBox",            "m_FlipZBox",           "m_InterpolationBox",
      "m_MaskInterpolationBox", "m_SeedsPerVoxelBox", "m_StepSizeBox",        "m_SamplingDistanceBox",
      "m_StopVotesBox",      "m_FrontalSamplesBox",   "m_TrialsPerSeedBox",   "m_NumSamplesBox",
      "m_LoopCheckBox",      "m_AngularThresholdBox", "m_MinTractLengthBox",  "m_MaxTractLengthBox",
      "m_OutputProbMap",     "m_FixSeedBox",          "m_SecondOrderBox",     "m_PeakJitterBox",
      "m_ModeBox",           "m_EpConstraintsBox"};
    // Each entry carries the control's name before its value, so two lists can be compared as a
    // whole and a mismatch still names the control.
    QStringList values;
    for (const char *name : names)
    {
      // A name that is not found gives null, and qobject_cast passes null on, so such a control
      // ends in the last branch as "missing" and does not crash the test.
      QObject *control = form->findChild<QObject *>(name);
      if (auto *box = qobject_cast<QCheckBox *>(control))
        values << QString(name) + "=" + (box->isChecked() ? "1" : "0");
      else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        values << QString(name) + "=" + spin->text();
      else if (auto *combo = qobject_cast<QComboBox *>(control))
        values << QString(name) + "=" + QString::number(combo->currentIndex());
      else
        values << QString(name) + " missing";
    }
    return values;
  }

  /** Gives every control a value other than its default (interactive seeding stays off). */
  void ChangeEveryControl(QWidget *form)
  {
    // Interactive seeding stays off because switching it on would start that mode in the view,
    // with its seed node and message box.
    for (QCheckBox *box : form->findChildren<QCheckBox *>())
      if (box->objectName() != "m_InteractiveBox" && box->objectName() != "m_ParamUpdateBox")
        box->setChecked(!box->isChecked());
    // One step up, or one down at the upper end where setValue would be clamped to the old value:
    // the loop check goes from 30 to 31, the number of fibers from -1 to 0.
    for (QSpinBox *box : form->findChildren<QSpinBox *>())
      box->setValue(box->value() == box->maximum() ? box->value() - 1 : box->value() + 1);
    // A point 37 percent into the range, which is no box's default. The step size becomes 0.01 +
    // 9.99 * 0.37 = 3.7063, rounded by its two decimals to 3.71; a box from 0 to 1 becomes 0.37.
    for (QDoubleSpinBox *box : form->findChildren<QDoubleSpinBox *>())
      box->setValue(box->minimum() + (box->maximum() - box->minimum()) * 0.37);
    // Both boxes start at index 0, so 1 and 5 are real changes that are also valid choices.
    form->findChild<QComboBox *>("m_ModeBox")->setCurrentIndex(1);
    form->findChild<QComboBox *>("m_EpConstraintsBox")->setCurrentIndex(5);
  }
} // namespace

// Walks one form through save, reset, load, cancel, a broken file and an unwritable target. The
// steps build on each other: the recorded dialog calls are never cleared, so their counts add up.
TEST_F(StreamlineViewTest, ParameterFilesRoundTripAndFailures)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QWidget *form = harness.GetViewWidget(base);
  auto &dialogs = harness.Dialogs();
  const QStringList defaults = ControlValues(form);
  ChangeEveryControl(form);
  const QStringList changed = ControlValues(form);
  // Guards the round trip: a control that kept its default would look restored even if it were
  // missing from the file.
  for (int i = 0; i < defaults.size(); ++i)
    if (!defaults[i].startsWith("m_InteractiveBox"))
    {
      EXPECT_NE(defaults[i], changed[i]);
    }

  // Save: the caption, start path and filter of the dialog; no extension is added.
  const QString file = folder.path() + "/run.params";
  // Queues the answer that the next file dialog will give; each dialog that is meant to succeed
  // needs one queued beforehand.
  dialogs.pathAnswers << file;
  Invoke("SaveParameters");
  ASSERT_TRUE(QFile::exists(file));
  ASSERT_EQ(1, dialogs.CallsOf("SaveFile").size());
  EXPECT_EQ("Save Tractography Parameters", dialogs.CallsOf("SaveFile")[0].title);
  EXPECT_EQ(file, view->GetParameterFilePath());

  // Back to the defaults, then load: every control as saved.
  view->ParametersToGui(vorn::StreamlineTractographyParameters());
  EXPECT_EQ(defaults, ControlValues(form));
  dialogs.pathAnswers << file;
  Invoke("LoadParameters");
  EXPECT_EQ(changed, ControlValues(form));
  ASSERT_EQ(1, dialogs.CallsOf("OpenFile").size());
  EXPECT_EQ("Load Tractography Parameters", dialogs.CallsOf("OpenFile")[0].title);

  // A cancelled dialog keeps the path; a malformed file shows a message and changes nothing.
  view->ParametersToGui(vorn::StreamlineTractographyParameters());
  // No answer is queued this time, so the dialog returns as if cancelled.
  Invoke("LoadParameters");
  EXPECT_EQ(file, view->GetParameterFilePath());
  const QString broken = folder.path() + "/broken.stp";
  {
    // The inner scope closes the file, and so writes its buffer out, before the view opens it.
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The object breaks off after the key, so the parser meets the end of the text where a value
    // should be.
    out.write("{ \"SeedsPerVoxel\": ");
  }
  dialogs.pathAnswers << broken;
  Invoke("LoadParameters");
  // The form was set to its defaults just before the cancelled load, so any value taken from the
  // broken file would show up here.
  EXPECT_EQ(defaults, ControlValues(form));
  EXPECT_EQ(file, view->GetParameterFilePath());
  ASSERT_EQ(1, dialogs.CallsOf("Warning").size());
  EXPECT_TRUE(dialogs.CallsOf("Warning")[0].text.contains(broken)) << dialogs.CallsOf("Warning")[0].text.toStdString();
  // An unwritable target: a message, the path kept.
  dialogs.pathAnswers << folder.path() + "/missing/folder/p.stp";
  Invoke("SaveParameters");
  // Two in all: one from the broken file above and one from this save.
  EXPECT_EQ(2, dialogs.CallsOf("Warning").size());
  EXPECT_EQ(file, view->GetParameterFilePath());
}

// Covers translation between the record and the form in both directions, with values that a
// control cannot show as they are.
TEST_F(StreamlineViewTest, RecordTranslationEdgeCases)
{
  // Angles truncate toward zero; an unknown mode or endpoint rule leaves its box.
  vorn::StreamlineTractographyParameters record;
  // The box holds whole degrees, so 45.7 is shown as 45, where rounding would give 46.
  record.SetLoopCheckDeg(45.7f);
  record.SetAngularThresholdDeg(-45.7f);
  // An ordinary value beside the odd ones; it shows that an unknown mode or rule does not stop the
  // rest of the record from being applied.
  record.m_NumSeeds = 7;
  // Set away from 0 first, so that a box left alone can be told from one that was reset to its
  // first entry.
  Combo("m_ModeBox")->setCurrentIndex(1);
  Combo("m_EpConstraintsBox")->setCurrentIndex(2);
  // Just past the end in both cases: the mode box has the indices 0 and 1, the endpoint box 0 to
  // 6.
  record.m_Mode = static_cast<vorn::StreamlineTractographyParameters::MODE>(2);
  record.m_EpConstraints = static_cast<vorn::StreamlineTractographyParameters::EndpointConstraints>(7);
  view->ParametersToGui(record);
  EXPECT_EQ(45, Spin("m_LoopCheckBox")->value());
  EXPECT_EQ(-1, Spin("m_AngularThresholdBox")->value()); // -45 lies below the box's minimum
  EXPECT_EQ(7, Spin("m_NumSeedsBox")->value());
  EXPECT_EQ(1, Combo("m_ModeBox")->currentIndex());
  EXPECT_EQ(2, Combo("m_EpConstraintsBox")->currentIndex());
  // The positive counterpart lies within the range of -1 to 90, so here the truncation to 45 is
  // visible without clamping.
  record.SetAngularThresholdDeg(45.7f);
  record.SetLoopCheckDeg(-0.7f); // toward zero: 0, not -1
  view->ParametersToGui(record);
  EXPECT_EQ(45, Spin("m_AngularThresholdBox")->value());
  EXPECT_EQ(0, Spin("m_LoopCheckBox")->value());

  // The compression error: a tenth of the first input's smallest spacing, at most 99.9.
  EXPECT_FLOAT_EQ(0.1f, view->GetParametersFromGui()->m_Compression); // no input: the default
  struct Case
  {
    double x, y, z;
    float compression;
  };
  // Traced through: 2 / 10 = 0.2; the smallest of 0.5, 1 and 2 gives 0.05, so the order of the
  // axes matters less than the minimum; 999 / 10 = 99.9, which is just the upper limit.
  for (const Case &c : {Case{2, 2, 2, 0.2f}, Case{0.5, 1, 2, 0.05f}, Case{1000, 1000, 999, 99.9f}})
  {
    vorn::DataNode::Pointer node = AddTensors("spacing");
    vorn::Vector3D spacing;
    spacing[0] = c.x;
    spacing[1] = c.y;
    spacing[2] = c.z;
    // The spacing is changed on the node's own geometry before the node is selected, so the view
    // reads the new value when the parameters are fetched.
    node->GetData()->GetGeometry(0)->SetSpacing(spacing);
    // Every round adds another node of the same name; selecting only the new one makes it the
    // first input, whose spacing counts.
    harness.Select({node});
    EXPECT_FLOAT_EQ(c.compression, view->GetParametersFromGui()->m_Compression) << c.x << " " << c.y << " " << c.z;
  }
  // Mode index 1 is probabilistic, anything else deterministic; the endpoint box's index is the rule.
  Combo("m_ModeBox")->setCurrentIndex(0);
  // Index 6 is the last entry, "No EP in Target Image", and has to arrive as the matching
  // enumerator; a shift in either list would show here.
  Combo("m_EpConstraintsBox")->setCurrentIndex(6);
  EXPECT_EQ(vorn::StreamlineTractographyParameters::DETERMINISTIC, view->GetParametersFromGui()->m_Mode);
  EXPECT_EQ(vorn::StreamlineTractographyParameters::NO_EP_IN_TARGET, view->GetParametersFromGui()->m_EpConstraints);
}

// The detector both answers and remembers: asking about a spin box stores its present value, so
// the order of the calls below is part of the test.
TEST_F(StreamlineViewTest, ChangeDetectorOfTheSpinBoxes)
{
  // Primed by the form: the first editingFinished after the start changes nothing.
  QDoubleSpinBox *step = Double("m_StepSizeBox");
  EXPECT_FALSE(view->ControlValueChanged(step));
  step->setValue(0.7);
  // The first question after the change from 0.5 to 0.7 says yes and stores 0.7; the second then
  // finds nothing new and says no.
  EXPECT_TRUE(view->ControlValueChanged(step));
  EXPECT_FALSE(view->ControlValueChanged(step));
  // Without a spin box to compare, the answer is yes, so a caller that is no spin box, or none at
  // all, counts as a change.
  EXPECT_TRUE(view->ControlValueChanged(nullptr));
  EXPECT_TRUE(view->ControlValueChanged(Check("m_FlipXBox")));
  QSpinBox *loop = Spin("m_LoopCheckBox");
  // Integer boxes are primed as well, and each box has its own remembered value: the changes to
  // the step size above do not affect this one.
  EXPECT_FALSE(view->ControlValueChanged(loop));
  loop->setValue(31);
  EXPECT_TRUE(view->ControlValueChanged(loop));
}
