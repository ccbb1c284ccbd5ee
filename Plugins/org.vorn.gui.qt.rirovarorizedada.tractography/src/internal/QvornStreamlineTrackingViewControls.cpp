/*
 * Builds the control panel of the streamline tractography view in code and fills in its texts.
 * setupUi() creates a header and a tool box of seven pages, storing most widgets in members of the
 * form object, with their ranges and start values. It then calls retranslateUi(), which gives the
 * finished widgets their labels, tooltips and page titles. The two functions depend on shared
 * positions: the combo box entries and tool box pages are created empty by index in the first and
 * named by the same index in the second. No signals are connected here, so reacting to the
 * controls is left to the code that uses the form.
 */
#include "QvornStreamlineTrackingViewControls.h"
#include "QvornNamedWidget.h"

#include "QvornSingleNodeSelectionWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolBox>
#include <QVBoxLayout>

namespace
{
  // Looks a text up under one fixed translation context, the form's class name without its
  // namespace. Translation files have to use exactly this context. When no translation is
  // installed or found, the source text itself comes back, so the panel stays readable in English.
  QString StreamlineTr(const char *text)
  {
    return QCoreApplication::translate("QvornStreamlineTrackingViewControls", text);
  }

  // An invisible container that lets a group of widgets be placed, hidden or disabled as one. With
  // NoFrame set, the Raised shadow draws nothing.
  QFrame *Frame(QWidget *parent, const char *name)
  {
    auto *frame = QvornNamedWidget<QFrame>(parent, name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
  }

  // Passing the parent to the constructor installs the grid as that widget's layout and hands it
  // the ownership, so the parent must not have a layout yet. The zero margins keep the rows of a
  // nested frame flush with the content around it.
  QGridLayout *MarginlessGrid(QWidget *parent)
  {
    auto *grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
  }

  // The value comes before the step here, whereas DoubleBox() takes the step before the value.
  // Both are numbers, so swapped arguments would compile without complaint.
  QSpinBox *SpinBox(QWidget *parent, const char *name, int minimum, int maximum, int value, int step = 1)
  {
    auto *box = QvornNamedWidget<QSpinBox>(parent, name);
    // The range has to be set before the value, because setValue() clamps to the current range and
    // a new QSpinBox covers 0 to 99. In the opposite order the -1 of m_NumFibersBox would be
    // turned into 0 and stay there.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
  }

  // Takes the step before the value: the arguments 2, 0.01, 10, 0.1, 0.5 of m_StepSizeBox mean two
  // decimals, a range of 0.01 to 10, steps of 0.1 and a start value of 0.5.
  QDoubleSpinBox *
  DoubleBox(QWidget *parent, const char *name, int decimals, double minimum, double maximum, double step, double value)
  {
    auto *box = QvornNamedWidget<QDoubleSpinBox>(parent, name);
    // The decimals come first because QDoubleSpinBox rounds its limits and its value to the
    // current precision. With the default of two decimals the start value 0.00025 of
    // m_OdfCutoffBox would become 0.00, and raising the precision afterwards would not bring it
    // back.
    box->setDecimals(decimals);
    // As in SpinBox(), the range precedes the value. The default maximum is 99.99, so the 400.0 of
    // m_MaxTractLengthBox would otherwise be cut down to it.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
  }

  // Creates the box without a text; retranslateUi() supplies one where the box carries its own
  // caption. Boxes such as m_SecondOrderBox stay blank because a separate label in the same row
  // names them.
  QCheckBox *CheckBox(QWidget *parent, const char *name, bool checked)
  {
    auto *box = QvornNamedWidget<QCheckBox>(parent, name);
    box->setChecked(checked);
    return box;
  }

  /** Label and control in one row of a grid. */
  void Row(QGridLayout *grid, QWidget *label, QWidget *control)
  {
    // Reads the row count once, before anything is added, since adding the label already enlarges
    // the grid and a second call would put the control one row lower. An empty QGridLayout reports
    // one row, so the first pair lands in row 1 and the next in row 2, while row 0 stays empty.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
  }

  // Must be the last addition to a page. The vertically expanding spacer takes up the surplus
  // height, so the controls stay together at the top instead of being spread over the page. The
  // layout takes ownership of the spacer.
  void EndPage(QVBoxLayout *layout)
  {
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  }

  // The icon is a Qt resource path, recognisable by its leading colon, and replaces the default
  // arrow of a command link button. The caption follows in retranslateUi().
  QCommandLinkButton *IconLinkButton(QWidget *parent, const char *name, const char *icon)
  {
    auto *button = QvornNamedWidget<QCommandLinkButton>(parent, name);
    button->setIcon(QIcon(icon));
    return button;
  }
} // namespace

// Call this once for a form that has no layout yet, and before retranslateUi(), which dereferences
// the members assigned here. The members are plain references into the Qt object tree: the widgets
// end up as descendants of the form and are deleted with it, so they must not be used after the
// form is gone.
void Ui::QvornStreamlineTrackingViewControls::setupUi(QWidget *form)
{
  // A name that the caller has already given the form is kept.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornStreamlineTrackingViewControls");
  form->resize(453, 859);
  // A style sheet on the form also applies to its descendants, so these rules reach the command
  // link buttons in the header. The first rule becomes visible at once, because the start button
  // is created disabled.
  form->setStyleSheet(
    "QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}");
  auto *layout = new QVBoxLayout(form);
  layout->setContentsMargins(9, 9, 9, 9);

  // Header: input, status, stop, start, load and save.
  frame_5 = Frame(form, "frame_5");
  auto *header = MarginlessGrid(frame_5);
  label_2 = QvornNamedWidget<QLabel>(frame_5, "label_2");
  m_TensorImageLabel = QvornNamedWidget<QLabel>(frame_5, "m_TensorImageLabel");
  // The label shows a whole sentence while no image is selected. Without wrapping, a long text
  // would raise the minimum width of the entire panel.
  m_TensorImageLabel->setWordWrap(true);
  header->addWidget(label_2, 0, 0);
  header->addWidget(m_TensorImageLabel, 0, 1);
  m_StatusTextBox = QvornNamedWidget<QTextEdit>(frame_5, "m_StatusTextBox");
  m_StatusTextBox->setReadOnly(true);
  m_StatusTextBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The arguments are row, column, row span and column span. The status box and the stop and start
  // buttons stretch over both columns, while load and save share row 4 side by side.
  header->addWidget(m_StatusTextBox, 1, 0, 1, 2);
  commandLinkButton_2 = IconLinkButton(frame_5, "commandLinkButton_2", ":/QvornTractography/stop.png");
  header->addWidget(commandLinkButton_2, 2, 0, 1, 2);
  commandLinkButton = IconLinkButton(frame_5, "commandLinkButton", ":/QvornTractography/right.png");
  // Start is disabled at first, in step with the initial input label, which asks for an image to
  // be selected. Nothing in this form enables it again; the code that knows the selection has to
  // do that.
  commandLinkButton->setEnabled(false);
  header->addWidget(commandLinkButton, 3, 0, 1, 2);
  m_LoadParametersButton = IconLinkButton(frame_5, "m_LoadParametersButton", ":/QvornTractography/upload.png");
  header->addWidget(m_LoadParametersButton, 4, 0);
  m_SaveParametersButton = IconLinkButton(frame_5, "m_SaveParametersButton", ":/QvornTractography/download.png");
  header->addWidget(m_SaveParametersButton, 4, 1);
  layout->addWidget(frame_5);

  toolBox = QvornNamedWidget<QToolBox>(form, "toolBox");
  // Changing a copy of the current font keeps its family and size and alters the weight alone.
  QFont bold = toolBox->font();
  bold.setWeight(QFont::Bold);
  toolBox->setFont(bold);
  layout->addWidget(toolBox);

  // Page 0: seeding.
  page_seed = QvornNamedWidget<QWidget>(nullptr, "page_seed");
  // The page has no parent at this point, and the same holds for the six pages built below. Each
  // becomes part of the form when the loop at the end of this function adds it to the tool box, so
  // a new page must be entered in that loop too.
  auto *seedLayout = new QVBoxLayout(page_seed);
  m_InteractiveSeedingFrame = Frame(page_seed, "m_InteractiveSeedingFrame");
  auto *interactive = MarginlessGrid(m_InteractiveSeedingFrame);
  m_ParamUpdateBox = CheckBox(m_InteractiveSeedingFrame, "m_ParamUpdateBox", true);
  interactive->addWidget(m_ParamUpdateBox, 0, 0, 1, 2);
  // Radius and seed count sit in a frame of their own because Row() appends to a grid by its row
  // count. This separate grid keeps them independent of the fixed row positions used in the outer
  // one.
  auto *sphereFrame = Frame(m_InteractiveSeedingFrame, "frame_7");
  auto *sphere = MarginlessGrid(sphereFrame);
  m_FaThresholdLabel_4 = QvornNamedWidget<QLabel>(sphereFrame, "m_FaThresholdLabel_4");
  m_SeedRadiusBox = DoubleBox(sphereFrame, "m_SeedRadiusBox", 2, 0, 50, 0.1, 2.0);
  Row(sphere, m_FaThresholdLabel_4, m_SeedRadiusBox);
  m_SeedsPerVoxelLabel_4 = QvornNamedWidget<QLabel>(sphereFrame, "m_SeedsPerVoxelLabel_4");
  // The lower limit of 1 rules out a request for zero seed points. The same limit applies to the
  // seeds per voxel and the trials per seed.
  m_NumSeedsBox = SpinBox(sphereFrame, "m_NumSeedsBox", 1, 9999999, 50);
  Row(sphere, m_SeedsPerVoxelLabel_4, m_NumSeedsBox);
  interactive->addWidget(sphereFrame, 1, 0, 1, 2);
  seedLayout->addWidget(m_InteractiveSeedingFrame);

  // Counterpart of the interactive frame, for seeding from an image. Both frames are left visible
  // here, although m_InteractiveBox starts unchecked; showing the one that fits the mode is up to
  // the code using the form.
  m_StaticSeedingFrame = Frame(page_seed, "m_StaticSeedingFrame");
  auto *imageSeeding = MarginlessGrid(m_StaticSeedingFrame);
  label_6 = QvornNamedWidget<QLabel>(m_StaticSeedingFrame, "label_6");
  m_SeedImageSelectionWidget = QvornNamedWidget<QvornSingleNodeSelectionWidget>(m_StaticSeedingFrame, "m_SeedImageSelectionWidget");
  Row(imageSeeding, label_6, m_SeedImageSelectionWidget);
  m_SeedsPerVoxelLabel = QvornNamedWidget<QLabel>(m_StaticSeedingFrame, "m_SeedsPerVoxelLabel");
  m_SeedsPerVoxelBox = SpinBox(m_StaticSeedingFrame, "m_SeedsPerVoxelBox", 1, 9999999, 1);
  Row(imageSeeding, m_SeedsPerVoxelLabel, m_SeedsPerVoxelBox);
  seedLayout->addWidget(m_StaticSeedingFrame);

  frame_8 = Frame(page_seed, "frame_8");
  auto *both = MarginlessGrid(frame_8);
  m_TrialsPerSeedLabel = QvornNamedWidget<QLabel>(frame_8, "m_TrialsPerSeedLabel");
  m_TrialsPerSeedBox = SpinBox(frame_8, "m_TrialsPerSeedBox", 1, 999, 10);
  Row(both, m_TrialsPerSeedLabel, m_TrialsPerSeedBox);
  m_FaThresholdLabel_2 = QvornNamedWidget<QLabel>(frame_8, "m_FaThresholdLabel_2");
  // The range has to start at -1, the value that stands for no limit and is also the default. The
  // maximum of 999999999 still fits into the 32-bit int that QSpinBox works with.
  m_NumFibersBox = SpinBox(frame_8, "m_NumFibersBox", -1, 999999999, -1);
  Row(both, m_FaThresholdLabel_2, m_NumFibersBox);
  seedLayout->addWidget(frame_8);
  m_InteractiveBox = CheckBox(page_seed, "m_InteractiveBox", false);
  seedLayout->addWidget(m_InteractiveBox);
  EndPage(seedLayout);

  // Page 1: ROI constraints.
  page_constraints = QvornNamedWidget<QWidget>(nullptr, "page_constraints");
  auto *constraintsLayout = new QVBoxLayout(page_constraints);
  // This grid is created without a parent because the page already has its vertical layout, and a
  // widget can have just one. addLayout() nests the grid in it and takes ownership, which leaves
  // room for the spacer below the rows.
  auto *constraints = new QGridLayout();
  constraintsLayout->addLayout(constraints);
  label_7 = QvornNamedWidget<QLabel>(page_constraints, "label_7");
  m_MaskImageSelectionWidget = QvornNamedWidget<QvornSingleNodeSelectionWidget>(page_constraints, "m_MaskImageSelectionWidget");
  Row(constraints, label_7, m_MaskImageSelectionWidget);
  label_9 = QvornNamedWidget<QLabel>(page_constraints, "label_9");
  m_StopImageSelectionWidget = QvornNamedWidget<QvornSingleNodeSelectionWidget>(page_constraints, "m_StopImageSelectionWidget");
  Row(constraints, label_9, m_StopImageSelectionWidget);
  label_11 = QvornNamedWidget<QLabel>(page_constraints, "label_11");
  m_ExclusionImageSelectionWidget =
    QvornNamedWidget<QvornSingleNodeSelectionWidget>(page_constraints, "m_ExclusionImageSelectionWidget");
  Row(constraints, label_11, m_ExclusionImageSelectionWidget);
  label_10 = QvornNamedWidget<QLabel>(page_constraints, "label_10");
  m_EpConstraintsBox = QvornNamedWidget<QComboBox>(page_constraints, "m_EpConstraintsBox");
  // Inserts seven blank placeholders, since setItemText() can rename existing entries but not
  // create them. The count must match both the text array and the loop in retranslateUi(). The
  // first insertion makes entry 0 current, so the panel starts without endpoint constraints.
  for (int i = 0; i < 7; ++i)
    m_EpConstraintsBox->addItem(QString());
  Row(constraints, label_10, m_EpConstraintsBox);
  m_TargetImageLabel = QvornNamedWidget<QLabel>(page_constraints, "m_TargetImageLabel");
  m_TargetImageSelectionWidget =
    QvornNamedWidget<QvornSingleNodeSelectionWidget>(page_constraints, "m_TargetImageSelectionWidget");
  Row(constraints, m_TargetImageLabel, m_TargetImageSelectionWidget);
  EndPage(constraintsLayout);

  // Page 2: tractography parameters.
  page_trackingparam = QvornNamedWidget<QWidget>(nullptr, "page_trackingparam");
  auto *parametersLayout = new QVBoxLayout(page_trackingparam);
  auto *parameters = new QGridLayout();
  parametersLayout->addLayout(parameters);
  QWidget *p = page_trackingparam;
  m_FaThresholdLabel_3 = QvornNamedWidget<QLabel>(p, "m_FaThresholdLabel_3");
  m_ModeBox = QvornNamedWidget<QComboBox>(p, "m_ModeBox");
  // Two placeholders, named in retranslateUi(): index 0 becomes deterministic and index 1
  // probabilistic. Entry 0 becomes current on insertion, so deterministic is the default mode.
  m_ModeBox->addItem(QString());
  m_ModeBox->addItem(QString());
  Row(parameters, m_FaThresholdLabel_3, m_ModeBox);
  m_FaThresholdLabel_5 = QvornNamedWidget<QLabel>(p, "m_FaThresholdLabel_5");
  // The value is an exponent, so the minimum of 1 leaves an ODF unchanged and larger values make
  // its peaks stand out more.
  m_SharpenOdfsBox = SpinBox(p, "m_SharpenOdfsBox", 1, 99, 8);
  Row(parameters, m_FaThresholdLabel_5, m_SharpenOdfsBox);
  m_FaThresholdLabel = QvornNamedWidget<QLabel>(p, "m_FaThresholdLabel");
  m_ScalarThresholdBox = DoubleBox(p, "m_ScalarThresholdBox", 5, 0, 1, 0.1, 0.1);
  Row(parameters, m_FaThresholdLabel, m_ScalarThresholdBox);
  mFaImageLabel = QvornNamedWidget<QLabel>(p, "mFaImageLabel");
  m_FaImageSelectionWidget = QvornNamedWidget<QvornSingleNodeSelectionWidget>(p, "m_FaImageSelectionWidget");
  Row(parameters, mFaImageLabel, m_FaImageSelectionWidget);
  m_OdfCutoffLabel = QvornNamedWidget<QLabel>(p, "m_OdfCutoffLabel");
  // Needs the five decimals for its small default. The step is coarse by comparison: one step up
  // from 0.00025 gives 0.10025, and one step down is clamped to 0. Fine values therefore have to
  // be typed in.
  m_OdfCutoffBox = DoubleBox(p, "m_OdfCutoffBox", 5, 0, 1, 0.1, 0.00025);
  Row(parameters, m_OdfCutoffLabel, m_OdfCutoffBox);
  m_StepsizeLabel = QvornNamedWidget<QLabel>(p, "m_StepsizeLabel");
  // The lower limit is 0.01 and not 0, because a step of length zero would never move a streamline
  // forward.
  m_StepSizeBox = DoubleBox(p, "m_StepSizeBox", 2, 0.01, 10, 0.1, 0.5);
  Row(parameters, m_StepsizeLabel, m_StepSizeBox);
  m_MinTractLengthLabel = QvornNamedWidget<QLabel>(p, "m_MinTractLengthLabel");
  m_MinTractLengthBox = DoubleBox(p, "m_MinTractLengthBox", 1, 0, 999, 1, 20.0);
  Row(parameters, m_MinTractLengthLabel, m_MinTractLengthBox);
  m_MinTractLengthLabel_2 = QvornNamedWidget<QLabel>(p, "m_MinTractLengthLabel_2");
  m_MaxTractLengthBox = DoubleBox(p, "m_MaxTractLengthBox", 1, 0, 999, 1, 400.0);
  Row(parameters, m_MinTractLengthLabel_2, m_MaxTractLengthBox);
  m_AngularThresholdLabel = QvornNamedWidget<QLabel>(p, "m_AngularThresholdLabel");
  // The range starts at -1, which is not an angle, and that is also the start value. The tooltip
  // gives the default threshold as 90° times the step size, which is 45° for the initial step size
  // of 0.5.
  m_AngularThresholdBox = SpinBox(p, "m_AngularThresholdBox", -1, 90, -1);
  Row(parameters, m_AngularThresholdLabel, m_AngularThresholdBox);
  m_LoopCheckLabel = QvornNamedWidget<QLabel>(p, "m_LoopCheckLabel");
  m_LoopCheckBox = SpinBox(p, "m_LoopCheckBox", -1, 180, 30);
  Row(parameters, m_LoopCheckLabel, m_LoopCheckBox);
  m_fLabel = QvornNamedWidget<QLabel>(p, "m_fLabel");
  // The initial pair f = 1 and g = 0 is the combination that the tooltip describes as FACT. Change
  // the two defaults together.
  m_fBox = DoubleBox(p, "m_fBox", 2, 0, 1, 0.1, 1.0);
  Row(parameters, m_fLabel, m_fBox);
  m_gLabel = QvornNamedWidget<QLabel>(p, "m_gLabel");
  m_gBox = DoubleBox(p, "m_gBox", 2, 0, 1, 0.1, 0.0);
  Row(parameters, m_gLabel, m_gBox);
  m_PeakJitterLabel = QvornNamedWidget<QLabel>(p, "m_PeakJitterLabel");
  // The jitter is relative to the direction value. With the default of 0.01, a value of 0.5 is
  // disturbed by a normal distribution with a standard deviation of 0.005. Three decimals allow
  // settings below that default.
  m_PeakJitterBox = DoubleBox(p, "m_PeakJitterBox", 3, 0, 1, 0.1, 0.01);
  Row(parameters, m_PeakJitterLabel, m_PeakJitterBox);
  m_SecondOrderLabel = QvornNamedWidget<QLabel>(p, "m_SecondOrderLabel");
  m_SecondOrderBox = CheckBox(p, "m_SecondOrderBox", true);
  Row(parameters, m_SecondOrderLabel, m_SecondOrderBox);
  m_FaThresholdLabel_6 = QvornNamedWidget<QLabel>(p, "m_FaThresholdLabel_6");
  m_FixSeedBox = CheckBox(p, "m_FixSeedBox", false);
  Row(parameters, m_FaThresholdLabel_6, m_FixSeedBox);
  EndPage(parametersLayout);

  // Page 3: prior.
  page_prior = QvornNamedWidget<QWidget>(nullptr, "page_prior");
  auto *priorLayout = new QVBoxLayout(page_prior);
  auto *prior = new QGridLayout();
  priorLayout->addLayout(prior);
  m_PriorLabel = QvornNamedWidget<QLabel>(page_prior, "m_PriorLabel");
  m_PriorImageSelectionWidget = QvornNamedWidget<QvornSingleNodeSelectionWidget>(page_prior, "m_PriorImageSelectionWidget");
  Row(prior, m_PriorLabel, m_PriorImageSelectionWidget);
  m_PriorLabel_2 = QvornNamedWidget<QLabel>(page_prior, "m_PriorLabel_2");
  m_PriorWeightBox = DoubleBox(page_prior, "m_PriorWeightBox", 2, 0, 1, 0.1, 0.5);
  Row(prior, m_PriorLabel_2, m_PriorWeightBox);
  m_PriorLabel_3 = QvornNamedWidget<QLabel>(page_prior, "m_PriorLabel_3");
  m_PriorAsMaskBox = CheckBox(page_prior, "m_PriorAsMaskBox", true);
  Row(prior, m_PriorLabel_3, m_PriorAsMaskBox);
  m_PriorLabel_4 = QvornNamedWidget<QLabel>(page_prior, "m_PriorLabel_4");
  m_NewDirectionsFromPriorBox = CheckBox(page_prior, "m_NewDirectionsFromPriorBox", true);
  Row(prior, m_PriorLabel_4, m_NewDirectionsFromPriorBox);
  m_PriorLabel_5 = QvornNamedWidget<QLabel>(page_prior, "m_PriorLabel_5");
  // Row() takes a single control, so the three flip boxes are put into one frame with a horizontal
  // layout, and the frame is placed as the control.
  frame_10 = Frame(page_prior, "frame_10");
  auto *priorFlips = new QHBoxLayout(frame_10);
  priorFlips->setContentsMargins(0, 0, 0, 0);
  m_PriorFlipXBox = CheckBox(frame_10, "m_PriorFlipXBox", false);
  m_PriorFlipYBox = CheckBox(frame_10, "m_PriorFlipYBox", false);
  m_PriorFlipZBox = CheckBox(frame_10, "m_PriorFlipZBox", false);
  for (QCheckBox *box : {m_PriorFlipXBox, m_PriorFlipYBox, m_PriorFlipZBox})
    priorFlips->addWidget(box);
  Row(prior, m_PriorLabel_5, frame_10);
  EndPage(priorLayout);

  // Page 4: neighborhood sampling.
  page_neighborhood = QvornNamedWidget<QWidget>(nullptr, "page_neighborhood");
  auto *neighborhoodLayout = new QVBoxLayout(page_neighborhood);
  frame_4 = Frame(page_neighborhood, "frame_4");
  auto *sampling = MarginlessGrid(frame_4);
  m_SeedsPerVoxelLabel_2 = QvornNamedWidget<QLabel>(frame_4, "m_SeedsPerVoxelLabel_2");
  // Zero is allowed and is the default, so no extra neighborhood samples are requested until the
  // user raises the number. The sampling distance below has its own start value of 0.25 voxels,
  // ready for that case.
  m_NumSamplesBox = SpinBox(frame_4, "m_NumSamplesBox", 0, 50, 0);
  Row(sampling, m_SeedsPerVoxelLabel_2, m_NumSamplesBox);
  m_SamplingDistanceLabel = QvornNamedWidget<QLabel>(frame_4, "m_SamplingDistanceLabel");
  m_SamplingDistanceBox = DoubleBox(frame_4, "m_SamplingDistanceBox", 2, 0, 10, 0.1, 0.25);
  Row(sampling, m_SamplingDistanceLabel, m_SamplingDistanceBox);
  neighborhoodLayout->addWidget(frame_4);
  m_FrontalSamplesBox = CheckBox(page_neighborhood, "m_FrontalSamplesBox", false);
  neighborhoodLayout->addWidget(m_FrontalSamplesBox);
  m_StopVotesBox = CheckBox(page_neighborhood, "m_StopVotesBox", false);
  neighborhoodLayout->addWidget(m_StopVotesBox);
  EndPage(neighborhoodLayout);

  // Page 5: data handling.
  page_data = QvornNamedWidget<QWidget>(nullptr, "page_data");
  auto *dataLayout = new QVBoxLayout(page_data);
  frame_2 = Frame(page_data, "frame_2");
  auto *flipRow = MarginlessGrid(frame_2);
  m_SeedsPerVoxelLabel_3 = QvornNamedWidget<QLabel>(frame_2, "m_SeedsPerVoxelLabel_3");
  // Same arrangement as for the prior flips: the inner frame bundles the three boxes so that they
  // fill one grid cell. These boxes are separate from the ones on the prior page.
  frame = Frame(frame_2, "frame");
  auto *flips = new QHBoxLayout(frame);
  flips->setContentsMargins(0, 0, 0, 0);
  m_FlipXBox = CheckBox(frame, "m_FlipXBox", false);
  m_FlipYBox = CheckBox(frame, "m_FlipYBox", false);
  m_FlipZBox = CheckBox(frame, "m_FlipZBox", false);
  for (QCheckBox *box : {m_FlipXBox, m_FlipYBox, m_FlipZBox})
    flips->addWidget(box);
  Row(flipRow, m_SeedsPerVoxelLabel_3, frame);
  dataLayout->addWidget(frame_2);
  frame_3 = Frame(page_data, "frame_3");
  auto *interpolation = new QVBoxLayout(frame_3);
  interpolation->setContentsMargins(0, 0, 0, 0);
  // Interpolation starts switched on for the input and for the ROI images. The tooltip of f and g
  // asks for it to be disabled when f = 0 and g = 1 is used.
  m_InterpolationBox = CheckBox(frame_3, "m_InterpolationBox", true);
  m_MaskInterpolationBox = CheckBox(frame_3, "m_MaskInterpolationBox", true);
  interpolation->addWidget(m_InterpolationBox);
  interpolation->addWidget(m_MaskInterpolationBox);
  dataLayout->addWidget(frame_3);
  EndPage(dataLayout);

  // Page 6: output.
  page_output = QvornNamedWidget<QWidget>(nullptr, "page_output");
  auto *outputLayout = new QVBoxLayout(page_output);
  m_ResampleFibersBox = CheckBox(page_output, "m_ResampleFibersBox", true);
  outputLayout->addWidget(m_ResampleFibersBox);
  // Unchecked, so the default output is streamlines and not a visitation map.
  m_OutputProbMap = CheckBox(page_output, "m_OutputProbMap", false);
  outputLayout->addWidget(m_OutputProbMap);
  EndPage(outputLayout);

  // Adding a page gives it a parent, and with it an owner. The order of this list fixes the page
  // indices from 0 to 6, and the title and tooltip arrays in retranslateUi() rely on the same
  // order. The titles stay empty until then.
  for (QWidget *page :
       {page_seed, page_constraints, page_trackingparam, page_prior, page_neighborhood, page_data, page_output})
    toolBox->addItem(page, QString());

  // Has to follow the creation of the combo box entries and the tool box pages, because it
  // addresses both by index and setting the text of an index that does not exist has no effect.
  this->retranslateUi(form);
  toolBox->setCurrentIndex(0);
}

// Sets texts without touching values, ranges or selections, so it can run again after a language
// change. It does put the initial "select image" text back into m_TensorImageLabel, so a caller
// that has shown something else there must set it again afterwards.
void Ui::QvornStreamlineTrackingViewControls::retranslateUi(QWidget *form)
{
  form->setWindowTitle(StreamlineTr("QvornTemplate"));
  // QWidget has no setText(), so the type is determined at run time. Labels take the first branch;
  // check boxes and command link buttons both derive from QAbstractButton and take the second. A
  // widget of another type, such as a spin box, is silently skipped.
  auto text = [](QWidget *widget, const char *value)
  {
    if (auto *label = qobject_cast<QLabel *>(widget))
      label->setText(StreamlineTr(value));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
      button->setText(StreamlineTr(value));
  };
  auto tip = [](QWidget *widget, const char *value) { widget->setToolTip(StreamlineTr(value)); };

  text(label_2, "Input Image:");
  tip(label_2, "Input Image. ODF, tensor and peak images are currently supported.");
  // QLabel detects the markup by itself and shows the sentence in red. A translation has to keep
  // the tags intact, or the color is lost or the tags show up as text.
  text(m_TensorImageLabel,
       "<html><head/><body><p><span style=\" color:#ff0000;\">select image in data-manager</span></p></body></html>");
  tip(m_TensorImageLabel,
      "Input Image. ODF, tensor, peak, and, in case of ML tractography, raw diffusion-weighted images are currently "
      "supported.");
  text(commandLinkButton_2, "Stop Tractography");
  tip(commandLinkButton_2, "Stop tractography and return all fibers reconstructed until now.");
  text(commandLinkButton, "Start Tractography");
  text(m_LoadParametersButton, "Load Parameters");
  tip(m_LoadParametersButton, "Load parameters from json file");
  text(m_SaveParametersButton, "Save Parameters");
  tip(m_SaveParametersButton, "Save parameters to json file");

  // Seeding.
  text(m_ParamUpdateBox, "Update on Parameter Change ");
  tip(m_ParamUpdateBox, "When checked, parameter changes cause instant retracking while in interactive mode.");
  text(m_FaThresholdLabel_4, "Radius:");
  tip(m_SeedRadiusBox,
      "Seedpoints are equally distributed within a sphere centered at the selected position with the specified "
      "radius  (in mm).");
  text(m_SeedsPerVoxelLabel_4, "Num. Seeds:");
  tip(m_NumSeedsBox, "Number of seed points equally distributed around selected position. ");
  text(label_6, "Seed Image:");
  text(m_SeedsPerVoxelLabel, "Seeds per Voxel:");
  tip(m_SeedsPerVoxelBox, "Number of seed points placed in each voxel.");
  text(m_TrialsPerSeedLabel, "Trials Per Seed:");
  tip(m_TrialsPerSeedBox,
      "Try each seed N times until a valid streamline is obtained (only for probabilistic tractography).");
  text(m_FaThresholdLabel_2, "Max. Num. Fibers:");
  tip(m_NumFibersBox,
      "Tractography is stopped after the desired number of fibers is reached, even before all seed points are "
      "processed (-1 means no limit).");
  text(m_InteractiveBox, "Enable Interactive Tractography");
  tip(m_InteractiveBox, "Dynamically pick a seed location by click into image.");

  // ROI constraints.
  text(label_7, "Mask Image:");
  text(label_9, "Stop ROI Image:");
  text(label_11, "Exclusion ROI Image:");
  text(label_10, "Endpoint Constraints:");
  tip(m_EpConstraintsBox,
      "Select which fibers should be accepted or rejected based on the location of their endpoints.");
  // The position in this array is the index of the entry in the combo box, for example 4 for "At
  // Least One EP in Target Image". Reordering the texts would change what a current index means to
  // code that reads it.
  const char *const constraints[] = {"No Constraints on EP locations",
                                     "Both EPs in Target Image",
                                     "Both EPs in Target Image But Different Label",
                                     "One EP in Seed Image and One EP in Target Image",
                                     "At Least One EP in Target Image",
                                     "Exactly One EP in Target Image",
                                     "No EP in Target Image"};
  // Renames the entries in place, which keeps the current choice. Clearing and refilling the box
  // would reset the selection and emit change signals.
  for (int i = 0; i < 7; ++i)
    m_EpConstraintsBox->setItemText(i, StreamlineTr(constraints[i]));
  text(m_TargetImageLabel, "Target ROI Image:");

  // Tractography parameters.
  const char *const fgTip = "f=1 + g=0 means FACT (depending on the chosen interpolation). f=0 and g=1 means TEND "
                            "(disable interpolation for this mode!).";
  text(m_FaThresholdLabel_3, "Mode:");
  m_ModeBox->setItemText(0, StreamlineTr("Deterministic"));
  m_ModeBox->setItemText(1, StreamlineTr("Probabilistic"));
  tip(m_ModeBox,
      "Toggle between deterministic and probabilistic tractography. Some modes might not be available for all types "
      "of tractography.");
  text(m_FaThresholdLabel_5, "Sharpen ODFs:");
  tip(m_SharpenOdfsBox, "Rais ODF to the power of X");
  text(m_FaThresholdLabel, "Cutoff:");
  tip(m_ScalarThresholdBox, "Threshold on peak magnitude, FA, GFA, ...");
  text(mFaImageLabel, "FA/GFA Image:");
  text(m_OdfCutoffLabel, "ODF Cutoff:");
  tip(m_OdfCutoffBox,
      "Additional threshold on the ODF magnitude. This is useful in case of CSD fODF tractography. For fODFs a good "
      "default value is 0.1, for normalized dODFs, e.g. Q-ball ODFs, this threshold should be very low (0.00025) or "
      "0.");
  text(m_StepsizeLabel, "Step Size:");
  tip(m_StepSizeBox, "Step size (in voxels)");
  text(m_MinTractLengthLabel, "Min. Tract Length:");
  tip(m_MinTractLengthBox, "Minimum tract length in mm. Shorter fibers are discarded.");
  // A status tip appears in the status bar of the window, not next to the control, and the tip()
  // helper does not cover it. The maximum length box gets a status tip alone.
  m_MinTractLengthBox->setStatusTip(StreamlineTr("Minimum fiber length (in mm)"));
  text(m_MinTractLengthLabel_2, "Max. Tract Length:");
  m_MaxTractLengthBox->setStatusTip(StreamlineTr("Maximum fiber length (in mm)"));
  text(m_AngularThresholdLabel, "Angular Threshold:");
  // The degree sign is not ASCII, and translate() reads its source text as UTF-8, so this source
  // file has to stay in that encoding.
  tip(m_AngularThresholdBox, "Angular threshold between two steps (in degree). Default: 90° * step_size");
  text(m_LoopCheckLabel, "Loop Check:");
  tip(m_LoopCheckBox, "Maximum allowed angular SDTEV over 4 voxel lengths. Default: 30°");
  text(m_fLabel, "f:");
  // Joins two texts that are translated separately, so the shared f and g explanation needs one
  // translation for its three uses. The space at the end of the first part separates the sentences
  // and must survive translation.
  m_fLabel->setToolTip(StreamlineTr("f parameter of tensor tractography. ") + StreamlineTr(fgTip));
  tip(m_fBox, fgTip);
  text(m_gLabel, "g:");
  tip(m_gBox, fgTip);
  text(m_PeakJitterLabel, "Peak Jitter:");
  tip(m_PeakJitterBox,
      "Important for probabilistic peak tractography and peak prior. Actual jitter is drawn from a normal "
      "distribution with peak_jitter*fabs(direction_value) as standard deviation.");
  text(m_SecondOrderLabel, "Second Order:");
  tip(m_SecondOrderBox, "Use second order integration to avoid streamline overshoot");
  text(m_FaThresholdLabel_6, "Fix Random Seed:");
  tip(m_FixSeedBox, "Always produce the same random numbers.");

  // Prior.
  text(m_PriorLabel, "Peak Image:");
  text(m_PriorLabel_2, "Weight:");
  tip(m_PriorWeightBox, "Weighting factor between prior and data.");
  text(m_PriorLabel_3, "Restrict to Prior:");
  tip(m_PriorAsMaskBox, "Restrict tractography to regions where the prior is valid.");
  text(m_PriorLabel_4, "New Directions from Prior:");
  tip(m_NewDirectionsFromPriorBox, "If unchecked, the prior cannot create directions where there are none in the data.");
  text(m_PriorLabel_5, "Flip Directions:");
  text(m_PriorFlipXBox, "x");
  text(m_PriorFlipYBox, "y");
  text(m_PriorFlipZBox, "z");

  // Neighborhood sampling.
  text(m_SeedsPerVoxelLabel_2, "Num. Samples:");
  tip(m_NumSamplesBox,
      "Number of neighborhood samples that are used to determine the next fiber progression direction.");
  text(m_SamplingDistanceLabel, "Sampling Distance:");
  tip(m_SamplingDistanceBox, "Sampling distance (in voxels)");
  text(m_FrontalSamplesBox, "Use Only Frontal Samples");
  tip(m_FrontalSamplesBox, "Only neighborhood samples in front of the current streamline position are considered.");
  text(m_StopVotesBox, "Use Stop-Votes");
  tip(m_StopVotesBox,
      "If checked, the majority of sampling points has to place a stop-vote for the streamline to terminate. If not "
      "checked, all sampling positions have to vote for a streamline termination.");

  // Data handling.
  text(m_SeedsPerVoxelLabel_3, "Flip directions:");
  for (QCheckBox *box : {m_FlipXBox, m_FlipYBox, m_FlipZBox})
    tip(box, "Internally flips progression directions. This might be necessary depending on the input data.");
  text(m_FlipXBox, "x");
  text(m_FlipYBox, "y");
  text(m_FlipZBox, "z");
  text(m_InterpolationBox, "Interpolate Tractography Data");
  tip(m_InterpolationBox, "Trilinearly interpolate the input image used for tractography.");
  text(m_MaskInterpolationBox, "Interpolate ROI Images");
  tip(m_MaskInterpolationBox, "Trilinearly interpolate the ROI images used to constrain the tractography.");

  // Output.
  text(m_ResampleFibersBox, "Compress Fibers");
  tip(m_ResampleFibersBox, "Compress fibers using the specified error constraint.");
  text(m_OutputProbMap, "Output Probability Map");
  tip(m_OutputProbMap, "Output map with voxel-wise visitation counts instead of streamlines.");

  // Pages.
  const char *const titles[] = {"Seeding",
                                "ROI Constraints",
                                "Tractography Parameters",
                                "Tractography Prior",
                                "Neighborhood Sampling",
                                "Data Handling",
                                "Output and Postprocessing"};
  const char *const pageTips[] = {
    "Specify how, where and how many tractography seed points are placed.",
    "Specify various ROI and mask images to constrain the tractography process.",
    "Specify the behavior of the tractography at each streamline integration step (step size, "
    "deterministic/probabilistic, ...).",
    nullptr,
    "Specify if and how information about the current streamline neighborhood should be used.",
    "Specify interpolation and direction flips.",
    "Specify the tractography output (streamlines or probability maps) and postprocessing steps."};
  // Both arrays are read with the page index, so they need seven entries in the order in which the
  // pages were added. Entry 3, the prior page, has a null tip and receives an empty string, which
  // means that no tooltip appears for it.
  for (int i = 0; i < 7; ++i)
  {
    toolBox->setItemText(i, StreamlineTr(titles[i]));
    toolBox->setItemToolTip(i, pageTips[i] != nullptr ? StreamlineTr(pageTips[i]) : QString());
  }
}
