/*
 * Builds the whole control panel of the global tracking view in code. setupUi creates the widgets
 * section by section, stores the ones other code works with in the form's public pointers and
 * stacks the sections as rows of one form layout. Small helpers create captions, grids and link
 * buttons, and two local tables drive the sliders and the monitor figures, where one loop turns a
 * table row into a grid row. Object names are passed at creation because the closing
 * connectSlotsByName finds widgets by name, so it has to stay behind all of them.
 */
#include "QvornGibbsTrackingViewControls.h"
#include "QvornNamedWidget.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>

namespace
{
  // Looks a text up under one fixed translation context and returns the source text when no
  // translation is installed. The source bytes are read as UTF-8, which the degree sign in the
  // slider table depends on.
  QString GibbsTr(const char *text)
  {
    return QCoreApplication::translate("QvornGibbsTrackingViewControls", text);
  }

  // Translates the text itself, so callers pass the source text; the object name goes through
  // untranslated because it is an identifier.
  QLabel *Label(QWidget *parent, const char *name, const char *text)
  {
    auto *label = QvornNamedWidget<QLabel>(parent, name);
    label->setText(GibbsTr(text));
    return label;
  }

  // Handing the parent to the constructor installs the grid as that widget's layout and gives it
  // ownership. A widget takes only one layout, so call this once per parent.
  QGridLayout *Grid(QWidget *parent, int margin)
  {
    auto *grid = new QGridLayout(parent);
    grid->setContentsMargins(margin, margin, margin, margin);
    return grid;
  }

  // The icon is a path into the Qt resources and is used as it stands, while text and tip are
  // translated here.
  QCommandLinkButton *LinkButton(QWidget *parent, const char *name, const char *icon, const char *text, const char *tip)
  {
    auto *button = QvornNamedWidget<QCommandLinkButton>(parent, name);
    button->setIcon(QIcon(icon));
    button->setText(GibbsTr(text));
    button->setToolTip(GibbsTr(tip));
    return button;
  }
} // namespace

// Call it once, on a form that has no layout yet: the form layout is installed on it directly. The
// member pointers can be used once this returns.
void Ui::QvornGibbsTrackingViewControls::setupUi(QWidget *form)
{
  // A name the caller has already given is kept; the default only fills an empty one.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornGibbsTrackingViewControls");
  form->resize(463, 1011);
  form->setWindowTitle(GibbsTr("QvornTemplate"));
  // Set on the form, the sheet also applies to its descendants, so the link buttons and group
  // boxes below need no styling of their own.
  form->setStyleSheet(
    "QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}");
  auto *layout = new QFormLayout(form);
  layout->setSpacing(6);
  layout->setContentsMargins(11, 11, 11, 11);

  // Input data.
  m_DataFrame = QvornNamedWidget<QGroupBox>(form, "m_DataFrame");
  m_DataFrame->setTitle(GibbsTr("Input Data"));
  auto *dataGrid = Grid(m_DataFrame, 6);
  dataGrid->addWidget(Label(m_DataFrame, "label", "ODF/Tensor Image:"), 0, 0);
  m_InputImageBox = QvornNamedWidget<QvornDataStorageComboBox>(m_DataFrame, "m_InputImageBox");
  dataGrid->addWidget(m_InputImageBox, 0, 1);
  dataGrid->addWidget(Label(m_DataFrame, "label_3", "Mask Image:"), 1, 0);
  m_MaskImageBox = QvornNamedWidget<QvornDataStorageComboBoxWithSelectNone>(m_DataFrame, "m_MaskImageBox");
  dataGrid->addWidget(m_MaskImageBox, 1, 1);
  // A row added with a single widget spans both the label and the field column, so each section
  // gets the full panel width.
  layout->addRow(m_DataFrame);

  // Start and stop.
  auto *frame4 = QvornNamedWidget<QFrame>(form, "frame_4");
  frame4->setFrameShape(QFrame::NoFrame);
  auto *runGrid = Grid(frame4, 0);
  m_TrackingStart = LinkButton(frame4, "m_TrackingStart", ":/QvornTractography/right.png", "Start Tractography",
                               "No ODF/tensor image selected.");
  // Nothing is selected while the form is being built, so the button starts disabled and its tool
  // tip gives the reason.
  m_TrackingStart->setEnabled(false);
  runGrid->addWidget(m_TrackingStart, 1, 0);
  m_TrackingStop = LinkButton(frame4, "m_TrackingStop", ":/QvornTractography/stop.png", "Stop Tractography", "");
  m_TrackingStop->setEnabled(false);
  // While a run stops the button reads "Stopping Tractography ...": it is as
  // wide as that text from the start, so the panel keeps its width.
  m_TrackingStop->setText(GibbsTr("Stopping Tractography ..."));
  // The size hint follows the text the button has at this moment, so the order matters: set the
  // long text, measure, then put the short one back. Measuring the translated text makes the width
  // fit other languages too.
  m_TrackingStop->setMinimumWidth(m_TrackingStop->sizeHint().width());
  m_TrackingStop->setText(GibbsTr("Stop Tractography"));
  runGrid->addWidget(m_TrackingStop, 1, 1);
  layout->addRow(frame4);

  // Parameters.
  m_ParametersFrame = QvornNamedWidget<QGroupBox>(form, "m_ParametersFrame");
  m_ParametersFrame->setTitle(GibbsTr("Parameters"));
  auto *parameterGrid = Grid(m_ParametersFrame, 6);
  m_IterationsLabel = Label(m_ParametersFrame, "m_IterationsLabel", "Iterations:");
  parameterGrid->addWidget(m_IterationsLabel, 0, 0);
  m_IterationsBox = QvornNamedWidget<QLineEdit>(m_ParametersFrame, "m_IterationsBox");
  // A free text field lets the count be written with an exponent: 1e9 is a thousand million
  // iterations, the same default as in the view's Parameters.
  m_IterationsBox->setText("1e9");
  parameterGrid->addWidget(m_IterationsBox, 0, 2);
  parameterGrid->addWidget(Label(m_ParametersFrame, "m_CurvatureThresholdLabel_3", "Output File:"), 1, 0);
  auto *frame2 = QvornNamedWidget<QFrame>(m_ParametersFrame, "frame_2");
  auto *fileGrid = Grid(frame2, 0);
  m_OutputFileLabel = QvornNamedWidget<QLineEdit>(frame2, "m_OutputFileLabel");
  // The field only displays the choice; the path cannot be typed, and the button beside it is the
  // control for picking a file. "N/A" is a display text, not a file name.
  m_OutputFileLabel->setReadOnly(true);
  m_OutputFileLabel->setText(GibbsTr("N/A"));
  fileGrid->addWidget(m_OutputFileLabel, 1, 0);
  m_OutputFileButton = QvornNamedWidget<QToolButton>(frame2, "m_OutputFileButton");
  m_OutputFileButton->setText(GibbsTr("..."));
  m_OutputFileButton->setToolTip(GibbsTr("Select output file name and folder."));
  fileGrid->addWidget(m_OutputFileButton, 1, 1);
  parameterGrid->addWidget(frame2, 1, 2);
  m_VisualizationCheckbox = QvornNamedWidget<QCheckBox>(m_ParametersFrame, "m_VisualizationCheckbox");
  m_VisualizationCheckbox->setText(GibbsTr("Visualize Tractography"));
  m_VisualizationCheckbox->setToolTip(GibbsTr("Activate continuous visualization of intermediate results."));
  m_VisualizationCheckbox->setChecked(true);
  parameterGrid->addWidget(m_VisualizationCheckbox, 2, 0);
  m_VisualizeOnceButton = QvornNamedWidget<QToolButton>(m_ParametersFrame, "m_VisualizeOnceButton");
  m_VisualizeOnceButton->setIcon(QIcon(":/QvornRirovarorIzedada/Refresh_48.png"));
  // Being checkable, the button stays down after a click, so a request for one refresh can be read
  // from its state later and lasts until something unchecks it.
  m_VisualizeOnceButton->setCheckable(true);
  m_VisualizeOnceButton->setToolTip(GibbsTr("Visualize intermediate result."));
  parameterGrid->addWidget(m_VisualizeOnceButton, 2, 2);
  m_AdvancedSettingsCheckbox = QvornNamedWidget<QCheckBox>(m_ParametersFrame, "m_AdvancedSettingsCheckbox");
  m_AdvancedSettingsCheckbox->setText(GibbsTr("Advanced Settings"));
  parameterGrid->addWidget(m_AdvancedSettingsCheckbox, 3, 0);
  layout->addRow(m_ParametersFrame);

  // Advanced settings: caption, value label, slider.
  m_AdvancedFrame = QvornNamedWidget<QFrame>(form, "m_AdvancedFrame");
  m_AdvancedFrame->setFrameShape(QFrame::StyledPanel);
  m_AdvancedFrame->setFrameShadow(QFrame::Raised);
  auto *advancedGrid = Grid(m_AdvancedFrame, 0);
  // One line of the slider table. The minimum, maximum and value are whole slider steps, not
  // physical units: the start temperature stands at step 10 and its label reads 0.1.
  struct Row
  {
    const char *captionName, *caption;
    // The address of the form's member, since the member itself is still null while the table is
    // built; the loop stores the new slider through it. The label field below works the same way.
    QSlider **slider;
    const char *sliderName;
    int minimum, maximum, value;
    QLabel **label;
    const char *labelName, *labelText, *tip;
  };
  // The loop sets values on sliders that have no connections yet, so no slot writes the labels.
  // The label text is therefore spelled out here and has to change together with the start value.
  // Where a label starts as "auto", the start value is the slider's minimum: 0 for length, width
  // and weight, -1 for the seed.
  const Row rows[] = {
    {"m_ParticleLengthLabel_2", "Particle Length:", &m_ParticleLengthSlider, "m_ParticleLengthSlider", 0, 100, 0,
     &m_ParticleLengthLabel, "m_ParticleLengthLabel", "auto", "auto = 1.5 * min. spacing; l"},
    {"m_ParticleWidthLabel_2", "Particle Width:", &m_ParticleWidthSlider, "m_ParticleWidthSlider", 0, 100, 0,
     &m_ParticleWidthLabel, "m_ParticleWidthLabel", "auto", "auto = 0.5 * min. spacing; sigma"},
    {"m_ParticleWeightLabel_2", "Particle Weight:", &m_ParticleWeightSlider, "m_ParticleWeightSlider", 0, 1000, 0,
     &m_ParticleWeightLabel, "m_ParticleWeightLabel", "auto", "automatic estimation from gfa map and ODF data."},
    {"m_StartTempLabel_2", "Start Temperature:", &m_StartTempSlider, "m_StartTempSlider", 1, 100, 10,
     &m_StartTempLabel, "m_StartTempLabel", "0.1", ""},
    {"m_EndTempLabel_2", "End Temperature:", &m_EndTempSlider, "m_EndTempSlider", 1, 99, 10, &m_EndTempLabel,
     "m_EndTempLabel", "0.001", ""},
    {"m_InExBalanceLabel_2", "Balance In/Ex Energy:", &m_InExBalanceSlider, "m_InExBalanceSlider", -50, 50, 0,
     &m_InExBalanceLabel, "m_InExBalanceLabel", "0", "IE Bias < 0 < EE Bias"},
    {"m_FiberLengthLabel_2", "Min. Fiber Length:", &m_FiberLengthSlider, "m_FiberLengthSlider", 0, 500, 20,
     &m_FiberLengthLabel, "m_FiberLengthLabel", "20mm", "Only fibers longer than specified are accepted."},
    {"m_CurvatureThresholdLabel_2", "Curvature Threshold:", &m_CurvatureThresholdSlider, "m_CurvatureThresholdSlider",
     0, 180, 45, &m_CurvatureThresholdLabel, "m_CurvatureThresholdLabel", "45°",
     "Allow only fiber curvature values smaller than the selected threshold."},
    {"m_CurvatureThresholdLabel_4", "Random Seed", &m_RandomSeedSlider, "m_RandomSeedSlider", -1, 100, -1,
     &m_RandomSeedLabel, "m_RandomSeedLabel", "auto", ""},
  };
  int row = 1;
  // The range has to be set before the value, because a slider clamps to its current range. With
  // the default range of 0 to 99 the seed's -1 would become 0, and widening the range afterwards
  // would not bring it back.
  for (const Row &r : rows)
  {
    advancedGrid->addWidget(Label(m_AdvancedFrame, r.captionName, r.caption), row, 0);
    *r.label = Label(m_AdvancedFrame, r.labelName, r.labelText);
    (*r.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    advancedGrid->addWidget(*r.label, row, 1);
    *r.slider = QvornNamedWidget<QSlider>(m_AdvancedFrame, r.sliderName);
    (*r.slider)->setOrientation(Qt::Horizontal);
    (*r.slider)->setRange(r.minimum, r.maximum);
    (*r.slider)->setSingleStep(1);
    (*r.slider)->setValue(r.value);
    (*r.slider)->setToolTip(GibbsTr(r.tip));
    advancedGrid->addWidget(*r.slider, row, 2);
    ++row;
  }
  // Reverses the keys and the mouse wheel for this slider alone; its drawn direction stays. It has
  // to follow the loop, which creates the slider.
  m_ParticleWeightSlider->setInvertedControls(true);
  layout->addRow(m_AdvancedFrame);

  // Parameter files.
  auto *frame3 = QvornNamedWidget<QFrame>(form, "frame_3");
  auto *fileButtons = Grid(frame3, 0);
  m_SaveTrackingParameters = LinkButton(frame3, "m_SaveTrackingParameters", ":/QvornTractography/download.png",
                                        "Save Parameters", "Save current parameters as xml (.gtp)");
  fileButtons->addWidget(m_SaveTrackingParameters, 0, 0);
  m_LoadTrackingParameters = LinkButton(frame3, "m_LoadTrackingParameters", ":/QvornTractography/upload.png",
                                        "Load Parameters", "Load parameters from xml file (.gtp)");
  fileButtons->addWidget(m_LoadTrackingParameters, 0, 1);
  layout->addRow(frame3);

  // Monitor.
  auto *monitor = QvornNamedWidget<QGroupBox>(form, "groupBox_4");
  monitor->setTitle(GibbsTr("Monitor"));
  auto *monitorGrid = Grid(monitor, 7);
  // One line of the monitor table; as with the sliders, the label is passed by address so that the
  // loop can fill the member.
  struct MonitorRow
  {
    const char *captionName, *caption;
    QLabel **label;
    const char *labelName;
  };
  // The order here fixes the grid rows, and the loop picks out row 1, the accepted fibers, by
  // index. Inserting or moving entries means adjusting that test.
  const MonitorRow monitorRows[] = {{"label_23", "Progress:", &m_CurrentStepLabel, "m_CurrentStepLabel"},
                                    {"label_21", "Accepted Fibers:", &m_AcceptedFibersLabel, "m_AcceptedFibersLabel"},
                                    {"label_24", "Connections:", &m_NumConnectionsLabel, "m_NumConnectionsLabel"},
                                    {"label_25", "Particles:", &m_NumParticlesLabel, "m_NumParticlesLabel"},
                                    {"label_27", "Proposal Acceptance Rate:", &m_ProposalAcceptance, "m_ProposalAcceptance"},
                                    {"label_26", "Tracking Time:", &m_TrackingTimeLabel, "m_TrackingTimeLabel"},
                                    {"m_SpeedCaption", "Speed:", &m_SpeedLabel, "m_SpeedLabel"}};
  // The counter is reused and stands at 10 after the nine slider rows, which began at 1.
  row = 0;
  for (const MonitorRow &r : monitorRows)
  {
    QLabel *caption = Label(monitor, r.captionName, r.caption);
    monitorGrid->addWidget(caption, row, 0);
    *r.label = Label(monitor, r.labelName, "-");
    // The figures wrap where they are long ("... iterations/s, 0h 2m 5s
    // left"): the panel keeps its width while a run reports.
    (*r.label)->setWordWrap(true);
    (*r.label)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    monitorGrid->addWidget(*r.label, row, 1);
    // Caption and figure both get the hint, so it appears wherever the mouse rests in this row.
    if (row == 1)
    {
      caption->setToolTip(GibbsTr("Will only be updated if tracking is visualized"));
      caption->setStatusTip(GibbsTr("Will only be updated if tracking is visualized"));
      (*r.label)->setToolTip(GibbsTr("Will only be updated if tracking is visualized"));
    }
    ++row;
  }
  // The figures ignore their own width hint, so this stretch is what gives their column the space
  // the captions leave.
  monitorGrid->setColumnStretch(1, 1);
  layout->addRow(monitor);
  // The expanding spacer takes up spare height, which keeps the sections together at the top of a
  // tall panel. The layout owns it.
  layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // Connects slots named on_<object name>_<signal> that the form itself declares to its existing
  // children. Slots of another object, such as a view holding this form, are not looked at and
  // need explicit connections.
  QMetaObject::connectSlotsByName(form);
}
