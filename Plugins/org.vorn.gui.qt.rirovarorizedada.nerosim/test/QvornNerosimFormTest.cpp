// The Nerosim view's form and its model panels as the view leaves them after
// building: defaults, ranges, item lists, the live FA of the tensor panels
// and the small slots that keep the form in step.
#include "vornNerosimViewTest.h"

#include <QFrame>
#include <QToolButton>

#include <cmath>

namespace
{
  using NerosimForm = vorn::NerosimViewTest;

  // Keeps the order of the entries, which matters because the tests select models by index.
  QStringList Items(QComboBox *box)
  {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    return items;
  }
} // namespace

// Changing a diffusivity box updates the label at once; no button is pressed in between.
TEST_F(NerosimForm, PanelsShowTheFaOfTheirTensor)
{
  auto *tensorFa = Panel<QLabel>("m_TensorWidget1", "m_FaLabel");
  auto *zeppelinFa = Panel<QLabel>("m_ZeppelinWidget1", "m_FaLabel");
  // 0.707107 is 1/sqrt(2), the FA of a tensor whose axes stand at 4 to 1 to 1, for example: (4 -
  // 1) / sqrt(16 + 1 + 1) = 3 / sqrt(18).
  EXPECT_EQ("0.707107", tensorFa->text());
  EXPECT_EQ("0.707107", zeppelinFa->text());
  struct Case
  {
    double d1, d2, d3;
    const char *fa;
  };
  // One axis alone gives the upper limit 1 and three equal axes give 0. With all axes at zero the
  // formula would divide 0 by 0, and the label has to show "0" for it. The boxes change one after
  // the other, so only the text after the third is checked.
  for (const Case &c : {Case{0.001, 0, 0, "1"}, Case{0.001, 0.001, 0.001, "0"}, Case{0, 0, 0, "0"}})
  {
    Panel<QDoubleSpinBox>("m_TensorWidget1", "m_D1box")->setValue(c.d1);
    Panel<QDoubleSpinBox>("m_TensorWidget1", "m_D2box")->setValue(c.d2);
    Panel<QDoubleSpinBox>("m_TensorWidget1", "m_D3box")->setValue(c.d3);
    EXPECT_EQ(c.fa, tensorFa->text()) << c.d1 << " " << c.d2 << " " << c.d3;
  }
  // The zeppelin uses its perpendicular value twice.
  Panel<QDoubleSpinBox>("m_ZeppelinWidget1", "m_D2box")->setValue(0);
  // With the perpendicular value at 0 only the first axis is left, the same shape as the first
  // tensor case, so the FA is 1.
  EXPECT_EQ("1", zeppelinFa->text());
  // Searches with findChild because a null pointer is the expected result: the zeppelin panel has
  // no third diffusivity box.
  EXPECT_EQ(nullptr, Control<QWidget>("m_ZeppelinWidget1")->findChild<QDoubleSpinBox *>("m_D3box"));

  // Relaxation defaults and ranges: fiber panels 974/70, non-fiber 1459/96, the dot's T1 from -1.
  struct Relax
  {
    const char *panel;
    int t1, t2, t1Minimum;
  };
  // The number in the name matters for the non-fiber panels: ball and dot start with 1459/96 in
  // the first and 4658/2200 in the second. The fiber panels listed have 974/70 under either
  // number.
  for (const Relax &r : {Relax{"m_StickWidget1", 974, 70, 0}, Relax{"m_TensorWidget1", 974, 70, 0},
                         Relax{"m_ZeppelinWidget2", 974, 70, 0}, Relax{"m_BallWidget1", 1459, 96, 0},
                         Relax{"m_AstrosticksWidget1", 1459, 96, 0}, Relax{"m_DotWidget1", 1459, 96, -1},
                         Relax{"m_BallWidget2", 4658, 2200, 0}, Relax{"m_DotWidget2", 4658, 2200, -1}})
  {
    auto *t1 = Panel<QSpinBox>(r.panel, "m_T1box");
    auto *t2 = Panel<QSpinBox>(r.panel, "m_T2box");
    EXPECT_EQ(r.t1, t1->value()) << r.panel;
    EXPECT_EQ(r.t2, t2->value()) << r.panel;
    EXPECT_EQ(r.t1Minimum, t1->minimum()) << r.panel;
    EXPECT_EQ(999999999, t2->maximum()) << r.panel;
  }
  // QDoubleSpinBox rounds its value to its decimals. With Qt's default of two, a diffusivity such
  // as 0.0016 would turn into 0, so the five decimals are needed for the values to survive.
  auto *d = Panel<QDoubleSpinBox>("m_StickWidget1", "m_D1box");
  EXPECT_EQ(5, d->decimals());
  EXPECT_EQ(1.0, d->maximum());
  EXPECT_EQ(0.0001, d->singleStep());
  EXPECT_TRUE(Panel<QCheckBox>("m_AstrosticksWidget1", "m_RandomCheck")->isChecked());
  // Prototype panels: 0.7-0.9, 0-0.001, 1000 samples; the extra-axonal ones get their own bounds.
  EXPECT_EQ(0.7, Panel<QDoubleSpinBox>("m_PrototypeWidget1", "m_MinFaBox")->value());
  EXPECT_EQ(0.9, Panel<QDoubleSpinBox>("m_PrototypeWidget1", "m_MaxFaBox")->value());
  EXPECT_EQ(0.0, Panel<QDoubleSpinBox>("m_PrototypeWidget1", "m_MinAdcBox")->value());
  EXPECT_EQ(0.001, Panel<QDoubleSpinBox>("m_PrototypeWidget1", "m_MaxAdcBox")->value());
  EXPECT_EQ(1000, Panel<QSpinBox>("m_PrototypeWidget1", "m_NumSamplesBox")->value());
  EXPECT_EQ(0.01, Panel<QDoubleSpinBox>("m_PrototypeWidget1", "m_MinFaBox")->singleStep());
  // Panels 3 and 4 differ from panel 1. Panel 3 ends at an FA of 0.15, far below the 0.7 where
  // panel 1 begins, and panel 4 takes ADCs from 0.003 to 0.004, above panel 1's upper bound of
  // 0.001.
  EXPECT_EQ(0.15, Panel<QDoubleSpinBox>("m_PrototypeWidget3", "m_MaxFaBox")->value());
  EXPECT_EQ(0.003, Panel<QDoubleSpinBox>("m_PrototypeWidget4", "m_MinAdcBox")->value());
  EXPECT_EQ(0.004, Panel<QDoubleSpinBox>("m_PrototypeWidget4", "m_MaxAdcBox")->value());
}

// Reads the form as the fixture hands it over and changes nothing, so each value is a start value.
TEST_F(NerosimForm, DefaultsRangesAndItems)
{
  EXPECT_EQ("QvornNerosimViewControls", Form()->objectName());
  EXPECT_EQ(QSize(490, 2775), Form()->size());

  // The order is part of the contract, since code and tests address models by index. Boxes 2 and 4
  // begin with "--", which moves their entries up by one: the tensor is index 2 in box 1 but 3 in
  // box 2. The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ((QStringList{"Stick Model", "Zeppelin Model", "Tensor Model", "Prototype Signal"}),
            Items(Control<QComboBox>("m_Compartment1Box")));
  EXPECT_EQ((QStringList{"--", "Stick Model", "Zeppelin Model", "Tensor Model"}),
            Items(Control<QComboBox>("m_Compartment2Box")));
  EXPECT_EQ((QStringList{"Ball Model", "Astrosticks Model", "Dot Model", "Prototype Signal"}),
            Items(Control<QComboBox>("m_Compartment3Box")));
  EXPECT_EQ((QStringList{"--", "Ball Model", "Astrosticks Model", "Dot Model", "Prototype Signal"}),
            Items(Control<QComboBox>("m_Compartment4Box")));
  EXPECT_EQ((QStringList{"Single Shot EPI", "Conventional Spin Echo", "Fast Spin Echo"}),
            Items(Control<QComboBox>("m_AcquisitionTypeBox")));
  EXPECT_EQ((QStringList{"Constant", "Linear", "Exponential"}), Items(Control<QComboBox>("m_CoilSensBox")));
  EXPECT_EQ((QStringList{"Complex Gaussian", "Rician"}), Items(Control<QComboBox>("m_NoiseDistributionBox")));
  // Index 0 is a real model in boxes 1 and 3 but "--" in boxes 2 and 4, so the optional
  // compartments start switched off.
  for (const char *name : {"m_Compartment1Box", "m_Compartment2Box", "m_Compartment3Box", "m_Compartment4Box",
                           "m_AcquisitionTypeBox", "m_CoilSensBox", "m_NoiseDistributionBox"})
    EXPECT_EQ(0, Control<QComboBox>(name)->currentIndex()) << name;

  struct IntCase
  {
    const char *name;
    int minimum, maximum, step, value;
  };
  // The columns are minimum, maximum, step and start value. A minimum of 0 marks boxes where zero
  // is a legal entry, such as the number of gradients, while sizes, coils, TE and TR start at 1.
  for (const IntCase &c :
       {IntCase{"m_SizeX", 1, 1000, 1, 20}, IntCase{"m_SizeZ", 1, 1000, 1, 3}, IntCase{"m_NumGradientsBox", 0, 10000, 1, 30},
        IntCase{"m_BvalueBox", 0, 10000, 100, 1000}, IntCase{"m_SignalScaleBox", 1, 100000, 1, 100},
        IntCase{"m_NumCoilsBox", 1, 128, 1, 1}, IntCase{"m_EtlBox", 1, 999999999, 1, 8},
        IntCase{"m_TEbox", 1, 999999999, 1, 100}, IntCase{"m_TRbox", 1, 999999999, 1, 4000},
        IntCase{"m_TIbox", 0, 999999999, 1, 0}, IntCase{"m_T2starBox", 1, 10000, 1, 50},
        IntCase{"m_SpikeNumBox", 0, 99, 1, 1}, IntCase{"m_ZeroRinging", 0, 100, 1, 10}})
  {
    auto *box = Control<QSpinBox>(c.name);
    EXPECT_EQ(c.minimum, box->minimum()) << c.name;
    EXPECT_EQ(c.maximum, box->maximum()) << c.name;
    EXPECT_EQ(c.step, box->singleStep()) << c.name;
    EXPECT_EQ(c.value, box->value()) << c.name;
  }
  struct DoubleCase
  {
    const char *name;
    double minimum, maximum, step;
    int decimals;
    double value;
  };
  // The decimals stand before the start value: m_SpacingY has three decimals and starts at 2. They
  // also limit what a box can hold; the maximum 99.99 of m_SpikeScaleBox needs its two, and the
  // 0.002 of m_EddyGradientStrength needs at least three of its five.
  for (const DoubleCase &c :
       {DoubleCase{"m_SpacingY", 0.1, 50, 0.1, 3, 2}, DoubleCase{"m_LineReadoutTimeBox", 0, 100, 0.1, 4, 1},
        DoubleCase{"m_PartialFourier", 0.5, 1, 0.1, 3, 1}, DoubleCase{"m_FiberRadius", 0, 9999, 1, 2, 0},
        DoubleCase{"m_NoiseLevel", 0, 999999999, 0.001, 10, 50}, DoubleCase{"m_SpikeScaleBox", 0, 99.99, 0.1, 2, 0.1},
        DoubleCase{"m_kOffsetBox", 0, 1, 0.01, 3, 0.25}, DoubleCase{"m_WrapBox", 0, 90, 0.1, 1, 40},
        DoubleCase{"m_DriftFactor", 0, 100, 1, 1, 6}, DoubleCase{"m_EddyGradientStrength", 0, 1000, 0.001, 5, 0.002},
        DoubleCase{"m_MaxRotationBoxZ", -360, 360, 1, 1, 15}, DoubleCase{"m_MaxTranslationBoxX", -1000, 1000, 1, 1, 0}})
  {
    auto *box = Control<QDoubleSpinBox>(c.name);
    EXPECT_EQ(c.minimum, box->minimum()) << c.name;
    EXPECT_EQ(c.maximum, box->maximum()) << c.name;
    EXPECT_EQ(c.step, box->singleStep()) << c.name;
    EXPECT_EQ(c.decimals, box->decimals()) << c.name;
    EXPECT_EQ(c.value, box->value()) << c.name;
  }
  // "-" stands for no path. A cancelled chooser writes the same text.
  for (const char *name : {"m_SavePathEdit", "m_LoadBvalsEdit", "m_LoadBvecsEdit"})
    EXPECT_EQ("-", Control<QLineEdit>(name)->text()) << name;
  EXPECT_EQ("random", Control<QLineEdit>("m_MotionVolumesBox")->text());
  EXPECT_TRUE(Control<QCheckBox>("m_RelaxationBox")->isChecked());
  // Random motion is preset although motion itself is off, so it takes effect as the first choice
  // once m_AddMotion is checked.
  EXPECT_TRUE(Control<QCheckBox>("m_RandomMotion")->isChecked());
  for (const char *name : {"m_AddNoise", "m_AddSpikes", "m_AddGhosts", "m_AddAliasing", "m_AddDistortions", "m_AddDrift",
                           "m_AddMotion", "m_AddEddy", "m_AddGibbsRinging", "m_UseBvalsBvecsBox",
                           "m_AdvancedOptionsBox_2", "m_VolumeFractionsBox"})
    EXPECT_FALSE(Control<QCheckBox>(name)->isChecked()) << name;
  // The comparison is exact, including the two spaces after "Using". The label has its text from
  // the start but stays hidden, as checked below.
  EXPECT_EQ("Using  geometry of selected image!", Control<QLabel>("m_GeometryMessage")->text());
  EXPECT_EQ("color: rgb(255, 0, 0);", Control<QLabel>("m_GeometryMessage")->styleSheet());
  EXPECT_EQ("Start Simulation", Control<QCommandLinkButton>("m_GenerateImageButton")->text());

  // What the view shows at start: the default models' panels, no artifact frames, no run controls.
  EXPECT_FALSE(Control<QWidget>("m_StickWidget1")->isHidden());
  EXPECT_FALSE(Control<QWidget>("m_BallWidget1")->isHidden());
  // For these child widgets isHidden() tells whether the widget itself was hidden, not whether it
  // can be seen on screen. The checks therefore hold even if the form is never shown, where
  // isVisible() would be false for all of them.
  for (const char *name : {"m_ZeppelinWidget1", "m_TensorWidget1", "m_PrototypeWidget1", "m_StickWidget2",
                           "m_PrototypeWidget2", "m_BallWidget2", "m_DotWidget1", "m_Comp2FractionFrame",
                           "m_Comp4FractionFrame", "m_NoiseFrame", "m_ZeroRinging", "m_MotionArtifactFrame",
                           "m_AdvancedSignalOptionsFrame", "m_AbortSimulationButton", "m_SimulationStatusText",
                           "m_GeometryMessage", "m_DiffusionPropsMessage", "m_LoadGradientsFrame"})
    EXPECT_TRUE(Control<QWidget>(name)->isHidden()) << name;
  // The counterpart of m_LoadGradientsFrame in the list above: one of the two is shown, depending
  // on m_UseBvalsBvecsBox, which starts unchecked.
  EXPECT_FALSE(Control<QWidget>("m_GenerateGradientsFrame")->isHidden());
  auto *status = Control<QTextEdit>("m_SimulationStatusText");
  // family() returns the requested name, so this passes on machines without Courier.
  EXPECT_EQ("Courier", status->font().family());
  EXPECT_EQ(7, status->font().pointSize());
  EXPECT_EQ("--", Control<QvornDataStorageComboBoxWithSelectNone>("m_FiberBundleComboBox")->GetZeroEntryText());
}

// Works through the widgets alone: a changed index, check mark or value fires the signal, and the
// view's slot has run by the time the setter returns.
TEST_F(NerosimForm, SlotsKeepFramesAndTooltipInStep)
{
  // Index 3 is the tensor in this box because "--" takes index 0. Any model brings up the fraction
  // frame as well, and going back to "--" has to hide both again.
  Control<QComboBox>("m_Compartment2Box")->setCurrentIndex(3);
  EXPECT_FALSE(Control<QWidget>("m_TensorWidget2")->isHidden());
  EXPECT_FALSE(Control<QWidget>("m_Comp2FractionFrame")->isHidden());
  Control<QComboBox>("m_Compartment2Box")->setCurrentIndex(0);
  EXPECT_TRUE(Control<QWidget>("m_TensorWidget2")->isHidden());
  EXPECT_TRUE(Control<QWidget>("m_Comp2FractionFrame")->isHidden());
  Control<QComboBox>("m_Compartment4Box")->setCurrentIndex(4);
  EXPECT_FALSE(Control<QWidget>("m_PrototypeWidget4")->isHidden());
  // Choosing another model must also hide the panel of the previous one, or two panels would show
  // for one compartment.
  Control<QComboBox>("m_Compartment1Box")->setCurrentIndex(1);
  EXPECT_FALSE(Control<QWidget>("m_ZeppelinWidget1")->isHidden());
  EXPECT_TRUE(Control<QWidget>("m_StickWidget1")->isHidden());

  Control<QCheckBox>("m_AddGibbsRinging")->setChecked(true);
  EXPECT_FALSE(Control<QWidget>("m_ZeroRinging")->isHidden());
  Control<QCheckBox>("m_AddMotion")->setChecked(true);
  EXPECT_FALSE(Control<QWidget>("m_MotionArtifactFrame")->isHidden());
  Control<QCheckBox>("m_AddMotion")->setChecked(false);
  EXPECT_TRUE(Control<QWidget>("m_MotionArtifactFrame")->isHidden());
  Control<QCheckBox>("m_AdvancedOptionsBox_2")->setChecked(true);
  EXPECT_FALSE(Control<QWidget>("m_AdvancedSignalOptionsFrame")->isHidden());
  // The two gradient frames swap places, so both have to be checked.
  Control<QCheckBox>("m_UseBvalsBvecsBox")->setChecked(true);
  EXPECT_FALSE(Control<QWidget>("m_LoadGradientsFrame")->isHidden());
  EXPECT_TRUE(Control<QWidget>("m_GenerateGradientsFrame")->isHidden());

  // Bandwidth: N = 150 columns and 0.5 ms give 300000 Hz and 2000 Hz per pixel; no dwell time, no bandwidth.
  Control<QSpinBox>("m_SizeX")->setValue(150);
  auto *dwell = Control<QDoubleSpinBox>("m_LineReadoutTimeBox");
  dwell->setValue(0.5);
  // 150 / 0.0005 s = 300000 Hz over the whole line, and divided by the 150 columns 2000 Hz per
  // pixel. The second figure is just 1 / 0.0005 s and does not depend on the image size.
  EXPECT_EQ("Bandwidth:\n300000Hz\n2000Hz/Px", dwell->toolTip());
  // 0 is the minimum of the box, so a user can reach it, and the bandwidth would be a division by
  // zero.
  dwell->setValue(0);
  EXPECT_EQ("Bandwidth: -", dwell->toolTip());

  // Dialogs: a cancelled chooser writes "-", a chosen folder gets its "/".
  harness.Dialogs().pathAnswers << "" << "/data/out" << "/data/x.bval";
  // Takes the first of the three queued answers, the empty one, which stands for a cancelled
  // dialog. Each click uses up one answer, so the order of the clicks has to match the queue.
  Control<QToolButton>("m_OutputPathButton")->click();
  EXPECT_EQ("-", Control<QLineEdit>("m_SavePathEdit")->text());
  Control<QToolButton>("m_OutputPathButton")->click();
  EXPECT_EQ("/data/out/", Control<QLineEdit>("m_SavePathEdit")->text());
  Control<QToolButton>("m_LoadBvalsButton")->click();
  EXPECT_EQ("/data/x.bval", Control<QLineEdit>("m_LoadBvalsEdit")->text());
  // The fourth click finds the queue used up and ends like a cancelled dialog.
  Control<QToolButton>("m_LoadBvecsButton")->click();
  EXPECT_EQ("-", Control<QLineEdit>("m_LoadBvecsEdit")->text());
  // calls keeps the dialogs in the order they were opened, so index 0 is the first click on the
  // output path button.
  EXPECT_EQ("Save images to...", harness.Dialogs().calls[0].title);
}
