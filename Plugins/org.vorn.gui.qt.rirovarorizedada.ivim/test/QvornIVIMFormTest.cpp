// The IVIM view's form on its own, and the range widget it holds for the K bounds.
#include "ui_QvornIVIMViewControls.h"

#include "QvornRangeWidget.h"
#include "vornViewTestHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Runs setupUi on a bare widget, so the values checked here are those of the form itself, before
// the view writes its own label texts or hides frames.
TEST(IvimForm, DefaultsNamesAndTexts)
{
  vorn::ViewTestHarness::EnsureApplication();
  QWidget parent;
  Ui::QvornIVIMViewControls form;
  form.setupUi(&parent);
  EXPECT_EQ("QvornIVIMViewControls", parent.objectName());
  EXPECT_EQ(QSize(424, 689), parent.size());
  EXPECT_EQ("QvornTemplate", parent.windowTitle());
  EXPECT_EQ("QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}",
            parent.styleSheet());

  EXPECT_EQ(0, form.m_ModelTabSelectionWidget->currentIndex());
  EXPECT_EQ("IVIM", form.m_ModelTabSelectionWidget->tabText(0));
  EXPECT_EQ("Kurtosis", form.m_ModelTabSelectionWidget->tabText(1));
  ASSERT_EQ(4, form.m_MethodCombo->count());
  // The combo index is one less than the number in the text: index 2 selects method "3.", index 1
  // method "2.". The view's tests pass the index.
  EXPECT_EQ(2, form.m_MethodCombo->currentIndex());
  EXPECT_EQ("3. Fit D & f (high b), then fit D*", form.m_MethodCombo->currentText());
  EXPECT_EQ("2. Fit D & f with fixed D* value", form.m_MethodCombo->itemText(1));
  EXPECT_TRUE(form.m_Checkf->isChecked());
  EXPECT_FALSE(form.m_CheckD->isChecked());
  EXPECT_FALSE(form.m_CheckDStar->isChecked());
  EXPECT_TRUE(form.m_CheckKurtK->isChecked());
  EXPECT_FALSE(form.m_CheckKurtD->isChecked());
  EXPECT_FALSE(form.m_OmitBZeroCB->isChecked());
  EXPECT_FALSE(form.m_UseKurtosisBoundsCB->isChecked());

  // Maximum and start value are in slider steps, not in physical units. The view scales them for
  // its labels: the D* start of 60 is shown there as 0.06, the b-threshold start of 34 as 170.
  struct Slider
  {
    QScrollBar *bar;
    int maximum, value;
  };
  for (const Slider &s : {Slider{form.m_DStarSlider, 100, 60},
                          Slider{form.m_BThreshSlider, 250, 34},
                          Slider{form.m_S0ThreshSlider, 100, 0},
                          Slider{form.m_NumItSlider, 100, 10},
                          Slider{form.m_LambdaSlider, 1000, 10}})
  {
    // The object name is streamed into the failure text because the loop runs the same checks for
    // five sliders.
    EXPECT_EQ(Qt::Horizontal, s.bar->orientation()) << s.bar->objectName().toStdString();
    EXPECT_EQ(0, s.bar->minimum()) << s.bar->objectName().toStdString();
    EXPECT_EQ(s.maximum, s.bar->maximum()) << s.bar->objectName().toStdString();
    EXPECT_EQ(s.value, s.bar->value()) << s.bar->objectName().toStdString();
  }
  // The form's own label texts do not follow from the slider positions; on a freshly created view
  // the same two labels read 0.06 and 170.
  EXPECT_EQ("200", form.m_DStarLabel->text());
  EXPECT_EQ("46.5", form.m_BThreshLabel->text());

  EXPECT_EQ(0.0, form.m_SigmaSpinBox->minimum());
  EXPECT_EQ(5.0, form.m_SigmaSpinBox->maximum());
  EXPECT_DOUBLE_EQ(0.1, form.m_SigmaSpinBox->singleStep());
  EXPECT_EQ(0.0, form.m_SigmaSpinBox->value());
  EXPECT_EQ("Signa for gaussian smoothing applied prior to map computation", form.m_SigmaSpinBox->toolTip());
  EXPECT_EQ("Straight Fit", form.m_KurtosisFitScale->itemText(0));
  EXPECT_EQ("Logarithmic Fit", form.m_KurtosisFitScale->itemText(1));
  EXPECT_EQ("Force the fitting of K to remain within the given boundaries", form.label_11->toolTip());
  EXPECT_EQ("Calculate threshold from histogram", form.m_ButtonAutoThres->toolTip());
  EXPECT_EQ("*", form.m_ButtonAutoThres_3->text());
  EXPECT_EQ("Generate Parameter Maps", form.m_ButtonStart->text());
  EXPECT_EQ("Save plot as image", form.m_SavePlot->text());
  EXPECT_EQ("Copy the signal values in the current voxel to the clipboard.", form.m_CurveClipboard->toolTip());
  EXPECT_EQ("Fit-parameters to clipboard", form.m_ValuesClipboard->text());
  EXPECT_EQ("warning display", form.m_Warning->text());
  EXPECT_EQ(Qt::RichText, form.m_Warning->textFormat());
  EXPECT_TRUE(form.m_Warning->wordWrap());
  EXPECT_EQ("DWI to analyze", form.label_7->toolTip());

  // A parent that has a name keeps it.
  QWidget named;
  // The name has to be set before setupUi, which looks at it once and fills in the form's name if
  // it is empty.
  named.setObjectName("host");
  Ui::QvornIVIMViewControls other;
  other.setupUi(&named);
  EXPECT_EQ("host", named.objectName());
}

// Drives the range widget first through its setters, then through its two inner spin boxes, which
// is the path a user's edit takes.
TEST(IvimForm, RangeWidgetReportsEitherEndAndKeepsItsStepAndLimits)
{
  vorn::ViewTestHarness::EnsureApplication();
  QvornRangeWidget range;
  range.setSingleStep(0.1);
  // The limits come before the value, because setMaximumValue clamps to them: 5 lies within 0 to
  // 10 and is kept, whereas 12 further down ends as 10.
  range.setRange(0, 10);
  range.setMaximumValue(5);
  EXPECT_DOUBLE_EQ(0.1, range.singleStep());
  EXPECT_EQ(0.0, range.minimumValue());
  EXPECT_EQ(5.0, range.maximumValue());

  // The spy is attached after the set-up calls, so the signals counted below come from the two
  // edits alone.
  QSignalSpy changed(&range, &QvornRangeWidget::rangeChanged);
  // The inner spin boxes are found by object name; renaming them in the widget makes these lookups
  // return null and the test stop at the assertions.
  auto *lower = range.findChild<QDoubleSpinBox *>("MinimumSpinBox");
  auto *upper = range.findChild<QDoubleSpinBox *>("MaximumSpinBox");
  ASSERT_NE(nullptr, lower);
  ASSERT_NE(nullptr, upper);
  lower->setValue(1.5); // as the user edits the lower end
  // One edit must give exactly one signal, and that signal carries both ends: here 1.5 as the new
  // lower and 5 as the unchanged upper end.
  ASSERT_EQ(1, changed.size());
  EXPECT_EQ(1.5, changed.last().at(0).toDouble());
  EXPECT_EQ(5.0, changed.last().at(1).toDouble());
  upper->setValue(3.0);
  ASSERT_EQ(2, changed.size());
  EXPECT_EQ(3.0, changed.last().at(1).toDouble());
  // The limits clamp the ends; the lower end never passes the upper one.
  range.setMaximumValue(12);
  EXPECT_EQ(10.0, range.maximumValue());
  // 11 lies above both the limit and the current upper end, which are 10. The check asks for the
  // order of the two ends and leaves open which value they take.
  lower->setValue(11);
  EXPECT_LE(range.minimumValue(), range.maximumValue());
}
