/*
 * Builds the widget tree of the simulation form and fills it with text. setupUi creates the
 * sections from top to bottom in a one-column grid, using small factory helpers that name each new
 * widget and preset its range and start value. It then chains the tab order, calls retranslateUi
 * for the visible texts and finally lets Qt connect slots by object name. Widgets are created
 * without text, and combo boxes with blank items, so retranslateUi has to run after all of them
 * exist. The members are plain pointers; the widgets belong to their Qt parents and are deleted
 * with them. Nothing is hidden here, so choosing the visible sections is left to the caller.
 */
#include "QvornNerosimViewControls.h"

#include "QvornDataStorageComboBoxWithSelectNone.h"
#include "QvornModelParametersWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace
{
  // The selector matches every group box below the widget that carries the sheet, so a group
  // nested in another one, like the rotation and translation groups, gets the same transparent
  // background from its ancestors as well.
  const char *const GroupStyle = "QGroupBox {\n  background-color: transparent;\n}";

  // Returns the widget with its concrete type, so a creation, its naming and the assignment to a
  // typed member fit in one expression without a cast. The object name is what findChild and
  // connectSlotsByName look up, so renaming one can break lookups that compile without complaint.
  template <class T>
  T *Named(T *widget, const char *name)
  {
    widget->setObjectName(name);
    return widget;
  }

  // Makes a label with no text yet; retranslateUi supplies it. A new label therefore needs a
  // setText call there too, or it stays blank on the form.
  QLabel *Label(QWidget *parent, const char *name)
  {
    auto *label = Named(new QLabel(parent), name);
    label->setWordWrap(false);
    return label;
  }

  // The range has to be set before the value. A new QSpinBox runs from 0 to 99 and clamps what it
  // is given, so setting 4000 first would leave 99 in the box even after the maximum is raised.
  QSpinBox *IntBox(QWidget *parent, const char *name, int minimum, int maximum, int value)
  {
    auto *box = Named(new QSpinBox(parent), name);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setSingleStep(1);
    box->setValue(value);
    return box;
  }

  // Decimals come first because QDoubleSpinBox rounds its limits and its value to the current
  // precision, which is two places at the start. A default of 0.002 set before setDecimals(5)
  // would be stored as 0.00. The range then precedes the value for the same clamping reason as in
  // IntBox.
  QDoubleSpinBox *
  DoubleBox(QWidget *parent, const char *name, int decimals, double minimum, double maximum, double step, double value)
  {
    auto *box = Named(new QDoubleSpinBox(parent), name);
    box->setDecimals(decimals);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
  }

  // Adds blank placeholder rows that retranslateUi later names by index. setItemText changes
  // existing rows and adds none, so the count given here and the setItemText calls there have to
  // be changed together. Adding the first row also makes index 0 the current one, which is how
  // each of these boxes gets its default.
  QComboBox *Combo(QWidget *parent, const char *name, int items)
  {
    auto *box = Named(new QComboBox(parent), name);
    for (int i = 0; i < items; ++i)
      box->addItem(QString());
    return box;
  }

  // A plain container without a visible border. Its use is that a whole block of labels and inputs
  // can be shown, hidden or disabled through one widget.
  QFrame *Frame(QWidget *parent, const char *name)
  {
    auto *frame = Named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
  }

  QFrame *Line(QWidget *parent, const char *name)
  {
    auto *line = Named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  }

  QGroupBox *Group(QWidget *parent, const char *name)
  {
    auto *group = Named(new QGroupBox(parent), name);
    group->setStyleSheet(GroupStyle);
    return group;
  }

  // Passing the owner to the constructor installs the grid as that widget's layout. A widget can
  // hold one layout, so call this once per owner. The same margin goes on all four sides: the form
  // uses 9, group boxes 6 and inner frames 0, so nested frames line up with their surroundings.
  QGridLayout *Grid(QWidget *owner, const char *name, int margin)
  {
    auto *grid = Named(new QGridLayout(owner), name);
    grid->setContentsMargins(margin, margin, margin, margin);
    return grid;
  }

  // Like Grid, this installs itself on the owner, so the frame passed in must not have a layout
  // yet. The rows are added by the caller as pairs of label and field.
  QFormLayout *Form(QWidget *owner, const char *name)
  {
    auto *form = Named(new QFormLayout(owner), name);
    form->setContentsMargins(0, 0, 0, 0);
    return form;
  }

  // The icon is a file name inside the resource prefix used here: "right.png" becomes
  // ":/QvornNerosim/right.png". The file must be listed under that prefix in the compiled
  // resources; a wrong name is no build error, the button just shows no picture.
  QCommandLinkButton *LinkButton(QWidget *parent, const char *name, const char *icon)
  {
    auto *button = Named(new QCommandLinkButton(parent), name);
    button->setEnabled(true);
    button->setStyleSheet(QString());
    button->setIcon(QIcon(QString(":/QvornNerosim/") + icon));
    return button;
  }

  // Looks a text up under the context "QvornNerosimViewControls". Context and English source text
  // together form the key, so editing either one detaches existing translations; translate then
  // falls back to the source text.
  QString T(const char *text)
  {
    return QCoreApplication::translate("QvornNerosimViewControls", text);
  }
} // namespace

// The form must not have a layout yet, because the main grid is installed on it. Call this once
// per object: a second call would create a second set of widgets and overwrite the member pointers
// to the first.
void Ui::QvornNerosimViewControls::setupUi(QWidget *form)
{
  // A name the caller has already given is kept, since style sheets or lookups may depend on it.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornNerosimViewControls");
  form->resize(490, 2775);
  form->setStyleSheet(QString());
  // The main grid has a single column. Rows 0 to 6 take the sections in the order in which they
  // are built and row 7 takes the spacer, so a new section means renumbering the rows after it.
  gridLayout = Grid(form, "gridLayout", 9);

  // --- row 0: input data and run controls
  frame_9 = Frame(form, "frame_9");
  gridLayout_frame9 = Grid(frame_9, "gridLayout_frame9", 0);
  groupBox_2 = Group(frame_9, "groupBox_2");
  gridLayout_input = Grid(groupBox_2, "gridLayout_input", 6);
  label_fibers = Label(groupBox_2, "label_fibers");
  // The label spans rows 0 and 1 while its combo box sits in row 1. The labels of this group also
  // span columns 0 and 1, which puts every input of the group in column 2.
  gridLayout_input->addWidget(label_fibers, 0, 0, 2, 2);
  m_FiberBundleComboBox = Named(new QvornDataStorageComboBoxWithSelectNone(groupBox_2, false), "m_FiberBundleComboBox");
  gridLayout_input->addWidget(m_FiberBundleComboBox, 1, 2);
  label_mask = Label(groupBox_2, "label_mask");
  gridLayout_input->addWidget(label_mask, 2, 0, 1, 2);
  m_MaskComboBox = Named(new QvornDataStorageComboBoxWithSelectNone(groupBox_2, false), "m_MaskComboBox");
  gridLayout_input->addWidget(m_MaskComboBox, 2, 2);
  label_template = Label(groupBox_2, "label_template");
  gridLayout_input->addWidget(label_template, 3, 0, 1, 2);
  m_TemplateComboBox = Named(new QvornDataStorageComboBoxWithSelectNone(groupBox_2, false), "m_TemplateComboBox");
  gridLayout_input->addWidget(m_TemplateComboBox, 3, 2);
  label_savepath = Label(groupBox_2, "label_savepath");
  gridLayout_input->addWidget(label_savepath, 4, 0, 1, 2);
  // Groups the path edit and its browse button so that both fit into the single grid cell (4, 2).
  // With spacing and margins at 0 the button sits directly against the edit.
  frame_6 = Frame(groupBox_2, "frame_6");
  horizontalLayout_savepath = Named(new QHBoxLayout(frame_6), "horizontalLayout_savepath");
  horizontalLayout_savepath->setSpacing(0);
  horizontalLayout_savepath->setContentsMargins(0, 0, 0, 0);
  m_SavePathEdit = Named(new QLineEdit(frame_6), "m_SavePathEdit");
  horizontalLayout_savepath->addWidget(m_SavePathEdit);
  m_OutputPathButton = Named(new QToolButton(frame_6), "m_OutputPathButton");
  horizontalLayout_savepath->addWidget(m_OutputPathButton);
  gridLayout_input->addWidget(frame_6, 4, 2);
  gridLayout_frame9->addWidget(groupBox_2, 0, 0);
  // Start and abort have rows of their own and both are left enabled and visible here. Switching
  // between them while a run is going is up to the code that uses the form; a hidden button's row
  // takes no height, so the swap needs no layout change.
  m_GenerateImageButton = LinkButton(frame_9, "m_GenerateImageButton", "right.png");
  gridLayout_frame9->addWidget(m_GenerateImageButton, 1, 0);
  m_AbortSimulationButton = LinkButton(frame_9, "m_AbortSimulationButton", "stop.png");
  gridLayout_frame9->addWidget(m_AbortSimulationButton, 2, 0);
  m_SimulationStatusText = Named(new QTextEdit(frame_9), "m_SimulationStatusText");
  // Read-only blocks typing by the user, while text set from code still gets through. That is what
  // allows the run's log to be shown here.
  m_SimulationStatusText->setReadOnly(true);
  QFont font;
  // Courier gives each character the same width, so columns padded with spaces in the log stay
  // aligned. If the family is not installed, Qt substitutes another font.
  font.setFamily("Courier");
  font.setPointSize(7);
  m_SimulationStatusText->setFont(font);
  gridLayout_frame9->addWidget(m_SimulationStatusText, 3, 0);
  gridLayout->addWidget(frame_9, 0, 0);

  // --- row 1: parameter files
  frame = Frame(form, "frame");
  gridLayout_frame = Grid(frame, "gridLayout_frame", 0);
  m_LoadParametersButton = LinkButton(frame, "m_LoadParametersButton", "upload.png");
  gridLayout_frame->addWidget(m_LoadParametersButton, 0, 0);
  m_SaveParametersButton = LinkButton(frame, "m_SaveParametersButton", "download.png");
  gridLayout_frame->addWidget(m_SaveParametersButton, 0, 1);
  gridLayout->addWidget(frame, 1, 0);

  // --- row 2: image settings
  groupBox = Group(form, "groupBox");
  gridLayout_image = Grid(groupBox, "gridLayout_image", 6);
  // The red message and the geometry frame below it are separate rows, so either can be shown
  // without the other: the message when an image supplies the geometry, the frame when size and
  // spacing are typed in. Both are visible after setupUi.
  m_GeometryMessage = Label(groupBox, "m_GeometryMessage");
  m_GeometryMessage->setStyleSheet("color: rgb(255, 0, 0);");
  gridLayout_image->addWidget(m_GeometryMessage, 2, 0);
  m_GeometryFrame = Frame(groupBox, "m_GeometryFrame");
  gridLayout_geometry = Grid(m_GeometryFrame, "gridLayout_geometry", 0);
  label_dimensions = Label(m_GeometryFrame, "label_dimensions");
  gridLayout_geometry->addWidget(label_dimensions, 0, 0);
  // A minimum of 1 rules out an axis without voxels. The defaults of 20 x 20 x 3 voxels with a
  // spacing of 2 on each axis describe a volume that measures 40 x 40 x 6.
  m_SizeX = IntBox(m_GeometryFrame, "m_SizeX", 1, 1000, 20);
  m_SizeY = IntBox(m_GeometryFrame, "m_SizeY", 1, 1000, 20);
  m_SizeZ = IntBox(m_GeometryFrame, "m_SizeZ", 1, 1000, 3);
  gridLayout_geometry->addWidget(m_SizeX, 0, 1);
  gridLayout_geometry->addWidget(m_SizeY, 0, 2);
  gridLayout_geometry->addWidget(m_SizeZ, 0, 3);
  label_spacing = Label(m_GeometryFrame, "label_spacing");
  gridLayout_geometry->addWidget(label_spacing, 2, 0);
  // The lower limit of 0.1 keeps the spacing above zero, so a voxel cannot lose its extent. Three
  // decimals allow values such as 1.875, which the default precision of two places would round.
  m_SpacingX = DoubleBox(m_GeometryFrame, "m_SpacingX", 3, 0.1, 50, 0.1, 2);
  m_SpacingY = DoubleBox(m_GeometryFrame, "m_SpacingY", 3, 0.1, 50, 0.1, 2);
  m_SpacingZ = DoubleBox(m_GeometryFrame, "m_SpacingZ", 3, 0.1, 50, 0.1, 2);
  gridLayout_geometry->addWidget(m_SpacingX, 2, 1);
  gridLayout_geometry->addWidget(m_SpacingY, 2, 2);
  gridLayout_geometry->addWidget(m_SpacingZ, 2, 3);
  gridLayout_image->addWidget(m_GeometryFrame, 3, 0);
  m_DiffusionPropsMessage = Label(groupBox, "m_DiffusionPropsMessage");
  m_DiffusionPropsMessage->setStyleSheet("color: rgb(255, 0, 0);");
  gridLayout_image->addWidget(m_DiffusionPropsMessage, 4, 0);
  // The check box starts unchecked. The two frames that follow are the alternative gradient
  // sources: files in row 6, a generated set in row 7. setupUi leaves both visible and does not
  // tie them to the box, so the initial state has to be applied once after setup.
  m_UseBvalsBvecsBox = Named(new QCheckBox(groupBox), "m_UseBvalsBvecsBox");
  gridLayout_image->addWidget(m_UseBvalsBvecsBox, 5, 0);
  m_LoadGradientsFrame = Frame(groupBox, "m_LoadGradientsFrame");
  gridLayout_loadGradients = Grid(m_LoadGradientsFrame, "gridLayout_loadGradients", 0);
  label_bvals = Label(m_LoadGradientsFrame, "label_bvals");
  gridLayout_loadGradients->addWidget(label_bvals, 0, 0);
  m_LoadBvalsEdit = Named(new QLineEdit(m_LoadGradientsFrame), "m_LoadBvalsEdit");
  gridLayout_loadGradients->addWidget(m_LoadBvalsEdit, 0, 1);
  m_LoadBvalsButton = Named(new QToolButton(m_LoadGradientsFrame), "m_LoadBvalsButton");
  gridLayout_loadGradients->addWidget(m_LoadBvalsButton, 0, 2);
  label_bvecs = Label(m_LoadGradientsFrame, "label_bvecs");
  gridLayout_loadGradients->addWidget(label_bvecs, 2, 0);
  m_LoadBvecsEdit = Named(new QLineEdit(m_LoadGradientsFrame), "m_LoadBvecsEdit");
  gridLayout_loadGradients->addWidget(m_LoadBvecsEdit, 2, 1);
  m_LoadBvecsButton = Named(new QToolButton(m_LoadGradientsFrame), "m_LoadBvecsButton");
  gridLayout_loadGradients->addWidget(m_LoadBvecsButton, 2, 2);
  gridLayout_image->addWidget(m_LoadGradientsFrame, 6, 0);
  m_GenerateGradientsFrame = Frame(groupBox, "m_GenerateGradientsFrame");
  gridLayout_generateGradients = Grid(m_GenerateGradientsFrame, "gridLayout_generateGradients", 0);
  label_gradients = Label(m_GenerateGradientsFrame, "label_gradients");
  gridLayout_generateGradients->addWidget(label_gradients, 1, 0);
  // Zero is an accepted entry, so code reading this box must cope with a request for no gradient
  // directions.
  m_NumGradientsBox = IntBox(m_GenerateGradientsFrame, "m_NumGradientsBox", 0, 10000, 30);
  gridLayout_generateGradients->addWidget(m_NumGradientsBox, 1, 1);
  label_bvalue = Label(m_GenerateGradientsFrame, "label_bvalue");
  gridLayout_generateGradients->addWidget(label_bvalue, 2, 0);
  m_BvalueBox = IntBox(m_GenerateGradientsFrame, "m_BvalueBox", 0, 10000, 1000);
  // Replaces the step of 1 set by IntBox, so one click goes from 1000 to 1100. Values in between
  // can still be typed.
  m_BvalueBox->setSingleStep(100);
  gridLayout_generateGradients->addWidget(m_BvalueBox, 2, 1);
  gridLayout_image->addWidget(m_GenerateGradientsFrame, 7, 0);
  // Starts unchecked although the frame in the row below is still visible at this point. The frame
  // keeps its values while hidden, so the settings inside can be read whether or not they are on
  // display.
  m_AdvancedOptionsBox_2 = Named(new QCheckBox(groupBox), "m_AdvancedOptionsBox_2");
  gridLayout_image->addWidget(m_AdvancedOptionsBox_2, 8, 0);

  m_AdvancedSignalOptionsFrame = Frame(groupBox, "m_AdvancedSignalOptionsFrame");
  gridLayout_advanced = Grid(m_AdvancedSignalOptionsFrame, "gridLayout_advanced", 0);
  gridLayout_advanced->setHorizontalSpacing(6);
  QWidget *a = m_AdvancedSignalOptionsFrame;
  // Puts a label in column 0 and its field in column 1. Check boxes carry their own text, so they
  // are passed as the label with a null field and column 1 stays empty. The row numbers skip 6 and
  // 12; an empty grid row takes no height, so the gaps do not show.
  auto row = [this](QWidget *label, QWidget *field, int r) {
    gridLayout_advanced->addWidget(label, r, 0);
    if (field)
      gridLayout_advanced->addWidget(field, r, 1);
  };
  label_acquisitionType = Label(a, "label_acquisitionType");
  m_AcquisitionTypeBox = Combo(a, "m_AcquisitionTypeBox", 3);
  row(label_acquisitionType, m_AcquisitionTypeBox, 0);
  label_signalScale = Label(a, "label_signalScale");
  m_SignalScaleBox = IntBox(a, "m_SignalScaleBox", 1, 100000, 100);
  row(label_signalScale, m_SignalScaleBox, 1);
  label_numCoils = Label(a, "label_numCoils");
  // At least one coil is enforced, and the default of 1 stands for a single-channel acquisition.
  m_NumCoilsBox = IntBox(a, "m_NumCoilsBox", 1, 128, 1);
  row(label_numCoils, m_NumCoilsBox, 2);
  label_coilSens = Label(a, "label_coilSens");
  m_CoilSensBox = Combo(a, "m_CoilSensBox", 3);
  row(label_coilSens, m_CoilSensBox, 3);
  label_etl = Label(a, "label_etl");
  // The upper limit 999999999 works as "no practical limit" and still fits a 32-bit int, whose
  // maximum is 2147483647. Code that multiplies such a value, for example to change its unit, has
  // to widen it first.
  m_EtlBox = IntBox(a, "m_EtlBox", 1, 999999999, 8);
  row(label_etl, m_EtlBox, 4);
  label_te = Label(a, "label_te");
  // TE and TR start at 1 because they are durations in milliseconds, and each box limits its own
  // value alone. A rule that relates the two times would have to be applied where they are read.
  m_TEbox = IntBox(a, "m_TEbox", 1, 999999999, 100);
  row(label_te, m_TEbox, 5);
  label_tr = Label(a, "label_tr");
  m_TRbox = IntBox(a, "m_TRbox", 1, 999999999, 4000);
  row(label_tr, m_TRbox, 7);
  label_ti = Label(a, "label_ti");
  // Unlike TE and TR this box goes down to 0, because 0 has a meaning of its own: no inversion
  // pulse is simulated. It is also the default, so inversion recovery has to be chosen on purpose.
  m_TIbox = IntBox(a, "m_TIbox", 0, 999999999, 0);
  row(label_ti, m_TIbox, 8);
  label_dwell = Label(a, "label_dwell");
  m_LineReadoutTimeBox = DoubleBox(a, "m_LineReadoutTimeBox", 4, 0, 100, 0.1, 1.0);
  row(label_dwell, m_LineReadoutTimeBox, 9);
  label_partialFourier = Label(a, "label_partialFourier");
  // 1.0 stands for the full k-space and 0.5 is the lowest fraction offered. The arrows move in
  // steps of 0.1, while three decimals allow common fractions such as 0.625 or 0.875 to be typed
  // without rounding.
  m_PartialFourier = DoubleBox(a, "m_PartialFourier", 3, 0.5, 1.0, 0.1, 1.0);
  row(label_partialFourier, m_PartialFourier, 10);
  label_tinhom = Label(a, "label_tinhom");
  m_T2starBox = IntBox(a, "m_T2starBox", 1, 10000, 50);
  row(label_tinhom, m_T2starBox, 11);
  label_fiberRadius = Label(a, "label_fiberRadius");
  // 0 asks for automatic radius estimation rather than a fiber without thickness, so it must stay
  // inside the range and must not be used as a divisor without a check.
  m_FiberRadius = DoubleBox(a, "m_FiberRadius", 2, 0, 9999, 1, 0);
  row(label_fiberRadius, m_FiberRadius, 13);
  m_ReversePhaseBox = Named(new QCheckBox(a), "m_ReversePhaseBox");
  row(m_ReversePhaseBox, nullptr, 14);
  m_RelaxationBox = Named(new QCheckBox(a), "m_RelaxationBox");
  // Relaxation is on by default, unlike the other check boxes in this frame. Unchecking it removes
  // the effect of TE, T-inhom and T2, though their boxes keep their values.
  m_RelaxationBox->setChecked(true);
  row(m_RelaxationBox, nullptr, 15);
  m_EnforcePureFiberVoxelsBox = Named(new QCheckBox(a), "m_EnforcePureFiberVoxelsBox");
  row(m_EnforcePureFiberVoxelsBox, nullptr, 16);
  m_VolumeFractionsBox = Named(new QCheckBox(a), "m_VolumeFractionsBox");
  row(m_VolumeFractionsBox, nullptr, 17);
  gridLayout_image->addWidget(m_AdvancedSignalOptionsFrame, 9, 0);
  gridLayout->addWidget(groupBox, 2, 0);

  // --- rows 3 to 5: compartments
  auto fractionFrame = [](QWidget *parent, const char *frameName, QGridLayout *&grid, const char *gridName,
                          QLabel *&label, const char *labelName, QvornDataStorageComboBoxWithSelectNone *&box,
                          const char *boxName) {
    // Builds the same small block for each of the four compartments: a label and a combo box for a
    // volume fraction map. Grid, label and box are references to member pointers, so the lambda
    // fills the members directly and has no need to capture this. The frame is returned and must
    // still be placed in the group's grid by the caller.
    QFrame *frame = Frame(parent, frameName);
    grid = Grid(frame, gridName, 0);
    label = Label(frame, labelName);
    grid->addWidget(label, 0, 0);
    box = Named(new QvornDataStorageComboBoxWithSelectNone(frame, false), boxName);
    grid->addWidget(box, 0, 1);
    return frame;
  };

  m_IntraAxonalGroupBox = Group(form, "m_IntraAxonalGroupBox");
  gridLayout_comp1 = Grid(m_IntraAxonalGroupBox, "gridLayout_comp1", 6);
  // The selector in row 0 is followed by one parameter widget per model in rows 1 to 4. All of
  // them exist from the start and only their visibility has to follow the selector, so values
  // entered for one model survive a switch to another and back.
  m_Compartment1Box = Combo(m_IntraAxonalGroupBox, "m_Compartment1Box", 4);
  gridLayout_comp1->addWidget(m_Compartment1Box, 0, 0);
  m_StickWidget1 = Named(new QvornStickModelParametersWidget(m_IntraAxonalGroupBox), "m_StickWidget1");
  gridLayout_comp1->addWidget(m_StickWidget1, 1, 0);
  m_ZeppelinWidget1 = Named(new QvornZeppelinModelParametersWidget(m_IntraAxonalGroupBox), "m_ZeppelinWidget1");
  gridLayout_comp1->addWidget(m_ZeppelinWidget1, 2, 0);
  m_TensorWidget1 = Named(new QvornTensorModelParametersWidget(m_IntraAxonalGroupBox), "m_TensorWidget1");
  gridLayout_comp1->addWidget(m_TensorWidget1, 3, 0);
  m_PrototypeWidget1 = Named(new QvornPrototypeSignalParametersWidget(m_IntraAxonalGroupBox), "m_PrototypeWidget1");
  gridLayout_comp1->addWidget(m_PrototypeWidget1, 4, 0);
  m_Comp1FractionFrame = fractionFrame(m_IntraAxonalGroupBox, "m_Comp1FractionFrame", gridLayout_comp1Fraction,
                                       "gridLayout_comp1Fraction", label_comp1Fraction, "label_comp1Fraction",
                                       m_Comp1VolumeFraction, "m_Comp1VolumeFraction");
  gridLayout_comp1->addWidget(m_Comp1FractionFrame, 5, 0);
  gridLayout->addWidget(m_IntraAxonalGroupBox, 3, 0);

  groupBox_5 = Group(form, "groupBox_5");
  gridLayout_comp2 = Grid(groupBox_5, "gridLayout_comp2", 6);
  m_Compartment2Box = Combo(groupBox_5, "m_Compartment2Box", 4);
  gridLayout_comp2->addWidget(m_Compartment2Box, 0, 0);
  // The zeppelin widget is in row 1 and the stick widget in row 2, while the selector lists "--",
  // stick, zeppelin, tensor. An index from the selector therefore cannot be used as a grid row; it
  // has to be mapped to a widget by name.
  m_ZeppelinWidget2 = Named(new QvornZeppelinModelParametersWidget(groupBox_5), "m_ZeppelinWidget2");
  gridLayout_comp2->addWidget(m_ZeppelinWidget2, 1, 0);
  m_StickWidget2 = Named(new QvornStickModelParametersWidget(groupBox_5), "m_StickWidget2");
  gridLayout_comp2->addWidget(m_StickWidget2, 2, 0);
  m_TensorWidget2 = Named(new QvornTensorModelParametersWidget(groupBox_5), "m_TensorWidget2");
  gridLayout_comp2->addWidget(m_TensorWidget2, 3, 0);
  m_PrototypeWidget2 = Named(new QvornPrototypeSignalParametersWidget(groupBox_5), "m_PrototypeWidget2");
  gridLayout_comp2->addWidget(m_PrototypeWidget2, 4, 0);
  m_Comp2FractionFrame = fractionFrame(groupBox_5, "m_Comp2FractionFrame", gridLayout_comp2Fraction,
                                       "gridLayout_comp2Fraction", label_comp2Fraction, "label_comp2Fraction",
                                       m_Comp2VolumeFraction, "m_Comp2VolumeFraction");
  gridLayout_comp2->addWidget(m_Comp2FractionFrame, 5, 0);
  gridLayout->addWidget(groupBox_5, 4, 0);

  groupBox_6 = Group(form, "groupBox_6");
  gridLayout_extra = Grid(groupBox_6, "gridLayout_extra", 6);
  // Compartments 3 and 4 share this group and the line between them separates their blocks. The
  // selector for compartment 3 has four entries and no empty one, so a model is selected from the
  // start.
  m_Compartment3Box = Combo(groupBox_6, "m_Compartment3Box", 4);
  gridLayout_extra->addWidget(m_Compartment3Box, 6, 0);
  m_BallWidget1 = Named(new QvornBallModelParametersWidget(groupBox_6), "m_BallWidget1");
  gridLayout_extra->addWidget(m_BallWidget1, 7, 0);
  m_AstrosticksWidget1 = Named(new QvornAstrosticksModelParametersWidget(groupBox_6), "m_AstrosticksWidget1");
  gridLayout_extra->addWidget(m_AstrosticksWidget1, 8, 0);
  m_DotWidget1 = Named(new QvornDotModelParametersWidget(groupBox_6), "m_DotWidget1");
  gridLayout_extra->addWidget(m_DotWidget1, 9, 0);
  m_PrototypeWidget3 = Named(new QvornPrototypeSignalParametersWidget(groupBox_6), "m_PrototypeWidget3");
  gridLayout_extra->addWidget(m_PrototypeWidget3, 10, 0);
  m_Comp3FractionFrame = fractionFrame(groupBox_6, "m_Comp3FractionFrame", gridLayout_comp3Fraction,
                                       "gridLayout_comp3Fraction", label_comp3Fraction, "label_comp3Fraction",
                                       m_Comp3VolumeFraction, "m_Comp3VolumeFraction");
  gridLayout_extra->addWidget(m_Comp3FractionFrame, 11, 0);
  line_2 = Line(groupBox_6, "line_2");
  gridLayout_extra->addWidget(line_2, 12, 0);
  // One entry more than the selector of compartment 3, because index 0 is "--". The models are
  // shifted by one: the ball model is index 0 there and index 1 here, so code handling one box
  // cannot be reused for the other without that offset.
  m_Compartment4Box = Combo(groupBox_6, "m_Compartment4Box", 5);
  gridLayout_extra->addWidget(m_Compartment4Box, 13, 0);
  m_BallWidget2 = Named(new QvornBallModelParametersWidget(groupBox_6), "m_BallWidget2");
  gridLayout_extra->addWidget(m_BallWidget2, 14, 0);
  m_AstrosticksWidget2 = Named(new QvornAstrosticksModelParametersWidget(groupBox_6), "m_AstrosticksWidget2");
  gridLayout_extra->addWidget(m_AstrosticksWidget2, 15, 0);
  m_DotWidget2 = Named(new QvornDotModelParametersWidget(groupBox_6), "m_DotWidget2");
  gridLayout_extra->addWidget(m_DotWidget2, 16, 0);
  m_PrototypeWidget4 = Named(new QvornPrototypeSignalParametersWidget(groupBox_6), "m_PrototypeWidget4");
  gridLayout_extra->addWidget(m_PrototypeWidget4, 17, 0);
  m_Comp4FractionFrame = fractionFrame(groupBox_6, "m_Comp4FractionFrame", gridLayout_comp4Fraction,
                                       "gridLayout_comp4Fraction", label_comp4Fraction, "label_comp4Fraction",
                                       m_Comp4VolumeFraction, "m_Comp4VolumeFraction");
  gridLayout_extra->addWidget(m_Comp4FractionFrame, 18, 0);
  gridLayout->addWidget(groupBox_6, 5, 0);

  // --- row 6: noise and other artifacts
  groupBox_3 = Group(form, "groupBox_3");
  gridLayout_artifacts = Grid(groupBox_3, "gridLayout_artifacts", 6);
  QWidget *g = groupBox_3;
  // Each artifact takes a check box row, then a row for its settings, then a separator line: noise
  // has rows 0 to 2, spikes 3 to 5, and so on. Inserting an artifact in the middle means
  // renumbering everything below it.
  auto add = [this](QWidget *widget, int r) { gridLayout_artifacts->addWidget(widget, r, 0); };
  // Creates the settings frame of one artifact and installs a form layout on it. The layout goes
  // into the member through the reference, which must happen before the addRow calls that use it.
  // The frame is not yet in the grid when it is returned.
  auto formFrame = [g](const char *name, QFormLayout *&layout, const char *layoutName) {
    QFrame *frame = Frame(g, name);
    frame->setEnabled(true);
    layout = Form(frame, layoutName);
    return frame;
  };

  // This and the other artifact check boxes start unchecked, so an untouched form asks for no
  // artifacts even though their settings hold usable defaults.
  m_AddNoise = Named(new QCheckBox(g), "m_AddNoise");
  add(m_AddNoise, 0);
  m_NoiseFrame = formFrame("m_NoiseFrame", formLayout_noise, "formLayout_noise");
  label_noiseDistribution = Label(m_NoiseFrame, "label_noiseDistribution");
  m_NoiseDistributionBox = Combo(m_NoiseFrame, "m_NoiseDistributionBox", 2);
  formLayout_noise->addRow(label_noiseDistribution, m_NoiseDistributionBox);
  label_noiseVariance = Label(m_NoiseFrame, "label_noiseVariance");
  // The value is a variance, not a standard deviation: the default of 50 corresponds to a standard
  // deviation of about 7.07. Ten decimals leave room for very small variances, which two decimals
  // would turn into 0.
  m_NoiseLevel = DoubleBox(m_NoiseFrame, "m_NoiseLevel", 10, 0, 999999999, 0.001, 50);
  formLayout_noise->addRow(label_noiseVariance, m_NoiseLevel);
  add(m_NoiseFrame, 1);
  line_9 = Line(g, "line_9");
  add(line_9, 2);

  m_AddSpikes = Named(new QCheckBox(g), "m_AddSpikes");
  add(m_AddSpikes, 3);
  m_SpikeFrame = formFrame("m_SpikeFrame", formLayout_spikes, "formLayout_spikes");
  label_spikeNum = Label(m_SpikeFrame, "label_spikeNum");
  m_SpikeNumBox = IntBox(m_SpikeFrame, "m_SpikeNumBox", 0, 99, 1);
  formLayout_spikes->addRow(label_spikeNum, m_SpikeNumBox);
  label_spikeScale = Label(m_SpikeFrame, "label_spikeScale");
  // A factor relative to the largest amplitude of the k-space slice, not an absolute height. With
  // the default of 0.1, a slice whose largest amplitude is 200 gets spikes of 20.
  m_SpikeScaleBox = DoubleBox(m_SpikeFrame, "m_SpikeScaleBox", 2, 0, 99.99, 0.1, 0.1);
  formLayout_spikes->addRow(label_spikeScale, m_SpikeScaleBox);
  add(m_SpikeFrame, 4);
  line_8 = Line(g, "line_8");
  add(line_8, 5);

  m_AddGhosts = Named(new QCheckBox(g), "m_AddGhosts");
  add(m_AddGhosts, 6);
  m_GhostFrame = formFrame("m_GhostFrame", formLayout_ghosts, "formLayout_ghosts");
  label_kOffset = Label(m_GhostFrame, "label_kOffset");
  m_kOffsetBox = DoubleBox(m_GhostFrame, "m_kOffsetBox", 3, 0, 1, 0.01, 0.25);
  formLayout_ghosts->addRow(label_kOffset, m_kOffsetBox);
  add(m_GhostFrame, 7);
  line_7 = Line(g, "line_7");
  add(line_7, 8);

  m_AddAliasing = Named(new QCheckBox(g), "m_AddAliasing");
  add(m_AddAliasing, 9);
  m_AliasingFrame = formFrame("m_AliasingFrame", formLayout_aliasing, "formLayout_aliasing");
  label_wrap = Label(m_AliasingFrame, "label_wrap");
  // The percentage removed from the field of view, not the part that is kept: 40 leaves 60
  // percent. The limit of 90 ensures that at least a tenth remains.
  m_WrapBox = DoubleBox(m_AliasingFrame, "m_WrapBox", 1, 0, 90, 0.1, 40);
  formLayout_aliasing->addRow(label_wrap, m_WrapBox);
  add(m_AliasingFrame, 10);
  line_6 = Line(g, "line_6");
  add(line_6, 11);

  m_AddDistortions = Named(new QCheckBox(g), "m_AddDistortions");
  add(m_AddDistortions, 12);
  m_DistortionsFrame = formFrame("m_DistortionsFrame", formLayout_distortions, "formLayout_distortions");
  label_frequencyMap = Label(m_DistortionsFrame, "label_frequencyMap");
  m_FrequencyMapBox = Named(new QvornDataStorageComboBox(m_DistortionsFrame, false), "m_FrequencyMapBox");
  formLayout_distortions->addRow(label_frequencyMap, m_FrequencyMapBox);
  add(m_DistortionsFrame, 13);
  line_5 = Line(g, "line_5");
  add(line_5, 14);

  m_AddDrift = Named(new QCheckBox(g), "m_AddDrift");
  add(m_AddDrift, 15);
  m_DriftFrame = formFrame("m_DriftFrame", formLayout_drift, "formLayout_drift");
  label_drift = Label(m_DriftFrame, "label_drift");
  // The loss is reached in the last volume, measured against the first one. With the default of 6,
  // a signal of 100 in the first volume ends at 94.
  m_DriftFactor = DoubleBox(m_DriftFrame, "m_DriftFactor", 1, 0, 100, 1, 6);
  formLayout_drift->addRow(label_drift, m_DriftFactor);
  add(m_DriftFrame, 16);
  line_10 = Line(g, "line_10");
  add(line_10, 17);

  m_AddMotion = Named(new QCheckBox(g), "m_AddMotion");
  add(m_AddMotion, 18);
  m_MotionArtifactFrame = Frame(g, "m_MotionArtifactFrame");
  gridLayout_motion = Grid(m_MotionArtifactFrame, "gridLayout_motion", 0);
  // Overrides the zero margins that Grid has just set, in the order left, top, right, bottom. Only
  // the top gets 6, which sets the block off from the check box above; calling this before Grid's
  // own margins would have no lasting effect.
  gridLayout_motion->setContentsMargins(0, 6, 0, 0);
  gridLayout_motion->setHorizontalSpacing(6);
  m_RandomMotion = Named(new QCheckBox(m_MotionArtifactFrame), "m_RandomMotion");
  // Random movement is the preset; unchecked means linear movement. This has no bearing on whether
  // motion is simulated at all, which depends on m_AddMotion.
  m_RandomMotion->setChecked(true);
  gridLayout_motion->addWidget(m_RandomMotion, 0, 0);
  frame_7 = Frame(m_MotionArtifactFrame, "frame_7");
  gridLayout_motionVolumes = Grid(frame_7, "gridLayout_motionVolumes", 0);
  label_motionVolumes = Label(frame_7, "label_motionVolumes");
  gridLayout_motionVolumes->addWidget(label_motionVolumes, 0, 0);
  // A free text field rather than a number box because it takes a list of indices, a keyword or
  // nothing at all. No validator is attached, so any text can arrive where it is parsed.
  m_MotionVolumesBox = Named(new QLineEdit(frame_7), "m_MotionVolumesBox");
  gridLayout_motionVolumes->addWidget(m_MotionVolumesBox, 0, 1);
  gridLayout_motion->addWidget(frame_7, 2, 0);
  auto axisGroup = [this](const char *groupName, QGroupBox *&group, QGridLayout *&grid, const char *gridName,
                          QLabel *labels[5], const char *labelNames[5], QDoubleSpinBox *boxes[3],
                          const char *boxNames[3], double limit, double zDefault) {
    // Lays out a table of two rows for one kind of motion. labels[0] to labels[3] form the header,
    // labels[4] starts the second row, and the three boxes go below x, y and z. The order of the
    // name arrays therefore decides the position in the grid. Group and grid are set through
    // references, while labels and boxes are handed back in the caller's arrays.
    group = Group(m_MotionArtifactFrame, groupName);
    grid = Grid(group, gridName, 6);
    for (int i = 0; i < 5; ++i)
      labels[i] = Label(group, labelNames[i]);
    grid->addWidget(labels[0], 0, 0);
    grid->addWidget(labels[1], 0, 1);
    grid->addWidget(labels[2], 0, 2);
    grid->addWidget(labels[3], 0, 3);
    grid->addWidget(labels[4], 1, 0);
    for (int i = 0; i < 3; ++i)
    {
      // The range is symmetric, so the sign gives the direction of the movement. Only the third
      // box, z, gets a non-zero default: with limit 360 and zDefault 15 the boxes start at 0, 0
      // and 15, each ranging from -360 to 360.
      boxes[i] = DoubleBox(group, boxNames[i], 1, -limit, limit, 1, i == 2 ? zDefault : 0);
      grid->addWidget(boxes[i], 1, i + 1);
    }
  };
  {
    // The members are separate pointers rather than arrays, so the results are collected in local
    // arrays and copied afterwards. The block scope lets the translation part below reuse the same
    // names.
    QLabel *labels[5];
    const char *labelNames[5] = {"label_rotationAxis", "label_rotationX", "label_rotationY", "label_rotationZ",
                                 "label_rotationDegree"};
    QDoubleSpinBox *boxes[3];
    const char *boxNames[3] = {"m_MaxRotationBoxX", "m_MaxRotationBoxY", "m_MaxRotationBoxZ"};
    axisGroup("m_RotationArtifactFrame", m_RotationArtifactFrame, gridLayout_rotation, "gridLayout_rotation", labels,
              labelNames, boxes, boxNames, 360, 15);
    // These copies have to follow the index order of the name arrays and must be done before
    // retranslateUi, which dereferences every one of these members.
    label_rotationAxis = labels[0];
    label_rotationX = labels[1];
    label_rotationY = labels[2];
    label_rotationZ = labels[3];
    label_rotationDegree = labels[4];
    m_MaxRotationBoxX = boxes[0];
    m_MaxRotationBoxY = boxes[1];
    m_MaxRotationBoxZ = boxes[2];
  }
  gridLayout_motion->addWidget(m_RotationArtifactFrame, 3, 0);
  {
    QLabel *labels[5];
    const char *labelNames[5] = {"label_translationAxis", "label_translationX", "label_translationY",
                                 "label_translationZ", "label_translationDistance"};
    QDoubleSpinBox *boxes[3];
    const char *boxNames[3] = {"m_MaxTranslationBoxX", "m_MaxTranslationBoxY", "m_MaxTranslationBoxZ"};
    // Same table as for the rotation, with a limit of 1000 and a default of 0 for z as well.
    // Switching on motion with untouched settings therefore gives a rotation around z and no
    // translation.
    axisGroup("m_TranslationArtifactFrame", m_TranslationArtifactFrame, gridLayout_translation,
              "gridLayout_translation", labels, labelNames, boxes, boxNames, 1000, 0);
    label_translationAxis = labels[0];
    label_translationX = labels[1];
    label_translationY = labels[2];
    label_translationZ = labels[3];
    label_translationDistance = labels[4];
    m_MaxTranslationBoxX = boxes[0];
    m_MaxTranslationBoxY = boxes[1];
    m_MaxTranslationBoxZ = boxes[2];
  }
  gridLayout_motion->addWidget(m_TranslationArtifactFrame, 4, 0);
  add(m_MotionArtifactFrame, 19);
  line_4 = Line(g, "line_4");
  add(line_4, 21);

  m_AddEddy = Named(new QCheckBox(g), "m_AddEddy");
  add(m_AddEddy, 22);
  m_EddyFrame = formFrame("m_EddyFrame", formLayout_eddy, "formLayout_eddy");
  // Lets the strength box fill the available width on every platform. Without it the growth of
  // fields depends on the widget style, and some styles keep them at their preferred size.
  formLayout_eddy->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  label_eddy = Label(m_EddyFrame, "label_eddy");
  // The five decimals are needed here: the default of 0.002 and the step of 0.001 would both
  // vanish at two places.
  m_EddyGradientStrength = DoubleBox(m_EddyFrame, "m_EddyGradientStrength", 5, 0, 1000, 0.001, 0.002);
  formLayout_eddy->addRow(label_eddy, m_EddyGradientStrength);
  add(m_EddyFrame, 23);
  line = Line(g, "line");
  add(line, 24);

  m_AddGibbsRinging = Named(new QCheckBox(g), "m_AddGibbsRinging");
  add(m_AddGibbsRinging, 25);
  // Placed directly in the group without a frame of its own, so showing or hiding the ringing
  // setting has to address this box itself. Zero does not switch ringing off but selects another,
  // much slower method; the check box above decides whether ringing is simulated.
  m_ZeroRinging = IntBox(g, "m_ZeroRinging", 0, 100, 10);
  add(m_ZeroRinging, 26);
  gridLayout->addWidget(groupBox_3, 6, 0);

  // Takes up the spare height when the form is taller than its content, so the sections stay
  // together at the top instead of being stretched apart. The layout owns the spacer once it has
  // been added.
  verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout->addItem(verticalSpacer, 7, 0);

  // tab order, top to bottom through the inputs
  QList<QWidget *> order{m_FiberBundleComboBox, m_MaskComboBox, m_TemplateComboBox, m_SavePathEdit,
                         m_OutputPathButton, m_GenerateImageButton, m_AbortSimulationButton, m_SimulationStatusText,
                         m_LoadParametersButton, m_SaveParametersButton, m_SizeX, m_SizeY, m_SizeZ, m_SpacingX,
                         m_SpacingY, m_SpacingZ, m_UseBvalsBvecsBox, m_LoadBvalsEdit, m_LoadBvalsButton,
                         m_LoadBvecsEdit, m_LoadBvecsButton, m_NumGradientsBox, m_BvalueBox, m_AdvancedOptionsBox_2,
                         m_AcquisitionTypeBox, m_SignalScaleBox, m_NumCoilsBox, m_CoilSensBox, m_EtlBox, m_TEbox,
                         m_TRbox, m_TIbox, m_LineReadoutTimeBox, m_PartialFourier, m_T2starBox, m_FiberRadius,
                         m_ReversePhaseBox, m_RelaxationBox, m_EnforcePureFiberVoxelsBox, m_VolumeFractionsBox,
                         m_Compartment1Box, m_Comp1VolumeFraction, m_Compartment2Box, m_Comp2VolumeFraction,
                         m_Compartment3Box, m_Comp3VolumeFraction, m_Compartment4Box, m_Comp4VolumeFraction,
                         m_AddNoise, m_NoiseDistributionBox, m_NoiseLevel, m_AddSpikes, m_SpikeNumBox,
                         m_SpikeScaleBox, m_AddGhosts, m_kOffsetBox, m_AddAliasing, m_WrapBox, m_AddDistortions,
                         m_FrequencyMapBox, m_AddDrift, m_DriftFactor, m_AddMotion, m_RandomMotion,
                         m_MotionVolumesBox, m_MaxRotationBoxX, m_MaxRotationBoxY, m_MaxRotationBoxZ,
                         m_MaxTranslationBoxX, m_MaxTranslationBoxY, m_MaxTranslationBoxZ, m_AddEddy,
                         m_EddyGradientStrength, m_AddGibbsRinging, m_ZeroRinging};
  // setTabOrder links one pair at a time, so the pairs have to be set in sequence to form a chain:
  // first to second, second to third. The loop starts at 1 because each step looks back one entry.
  // Widgets left out of the list, such as the model parameter widgets, are not placed by this
  // loop, so a new input should be added to the list where it belongs.
  for (int i = 1; i < order.size(); ++i)
    QWidget::setTabOrder(order[i - 1], order[i]);

  // Has to come after the last widget and after the combo boxes have their rows, since it
  // dereferences the members and sets item texts by index.
  retranslateUi(form);
  // Looks for slots of the form itself that are named on_<object name>_<signal> and connects them
  // to matching children. It runs last because it can find a child only after its object name is
  // set. Slots with other names need an explicit connect.
  QMetaObject::connectSlotsByName(form);
}

// Sets every visible text and can be run again after a change of language. It also writes starting
// contents into editable fields: the save path, the bvals and bvecs edits and the motion volumes
// go back to their presets, so a caller that repeats it should save and restore those entries.
void Ui::QvornNerosimViewControls::retranslateUi(QWidget *form)
{
  form->setWindowTitle(T("Form"));
  groupBox_2->setTitle(T("Input Data"));
  label_fibers->setText(T("Fiber Bundle:"));
  m_FiberBundleComboBox->setToolTip(
      T("<html><head/><body><p>Select a fiber bundle to generate the white matter signal from. You can either use the "
        "fiber definition tab to manually define an input fiber bundle or you can also use any existing bundle, e.g. "
        "yielded by a tractography algorithm.</p></body></html>"));
  label_mask->setText(T("Tissue Mask:"));
  m_MaskComboBox->setToolTip(T("<html><head/><body><p>Select a binary image to define the area of signal generation. "
                               "Outside of the mask image only noise will be actively generated.</p></body></html>"));
  label_template->setText(T("Template Image:"));
  m_TemplateComboBox->setToolTip(
      T("<html><head/><body><p>The parameters for the simulation (e.g. spacing, size, diffuison-weighted gradients, "
        "b-value) are adopted from this image.</p></body></html>"));
  label_savepath->setText(T("Save path:"));
  // This is the content of the edit, not a placeholder hint. Code reading the field gets "-" when
  // nothing was chosen, not an empty string, and the bvals and bvecs edits below behave the same
  // way.
  m_SavePathEdit->setText(T("-"));
  m_OutputPathButton->setText(T("..."));
  m_GenerateImageButton->setText(T("Start Simulation"));
  // The tooltip describes a choice by input: a fiber bundle is simulated, without one a
  // diffusion-weighted image gets the enabled artifacts, and with neither a simple gradient image
  // is made. Keep the text in step with the start logic of the view.
  m_GenerateImageButton->setToolTip(
      T("<html><head/><body><p>Start DWI generation from selected fiber bundle.</p><p>If no fiber bundle but an "
        "existing diffusion weighted image is selected, the enabled artifacts are added to this image.</p><p>If "
        "neither a fiber bundle nor a diffusion weighted image is selected, a grayscale image containing a simple "
        "gradient is generated.</p></body></html>"));
  m_AbortSimulationButton->setText(T("Abort Simulation"));
  m_AbortSimulationButton->setToolTip(T("Stop current simulation."));
  m_LoadParametersButton->setText(T("Load Parameters"));
  m_SaveParametersButton->setText(T("Save Parameters"));

  groupBox->setTitle(T("Image Settings"));
  m_GeometryMessage->setText(T("Using  geometry of selected image!"));
  label_dimensions->setText(T("Image Dimensions:"));
  label_spacing->setText(T("Image Spacing:"));
  m_DiffusionPropsMessage->setText(T("Using  gradients of selected DWI!"));
  m_UseBvalsBvecsBox->setText(T("Use bvals/bvecs files"));
  label_bvals->setText(T("Bvals:"));
  m_LoadBvalsEdit->setText(T("-"));
  m_LoadBvalsButton->setText(T("..."));
  label_bvecs->setText(T("Bvecs:"));
  m_LoadBvecsEdit->setText(T("-"));
  m_LoadBvecsButton->setText(T("..."));
  label_gradients->setText(T("Gradient Directions:"));
  m_NumGradientsBox->setToolTip(T("Number of gradient directions distributed over the half sphere."));
  label_bvalue->setText(T("<html><head/><body><p>b-Value<span style=\" font-style:italic;\"> [s/mm</span><span "
                          "style=\" font-style:italic; vertical-align:super;\">2</span><span style=\" "
                          "font-style:italic;\">]</span>:</p></body></html>"));
  // The escape keeps the source file plain ASCII. translate reads its argument as UTF-8, so the
  // superscript displays correctly only if the compiler also encodes narrow string literals as
  // UTF-8.
  m_BvalueBox->setToolTip(T("b-value in s/mm\u00b2"));
  m_AdvancedOptionsBox_2->setText(T("Advanced Options"));
  label_acquisitionType->setText(T("Acquisition Type:"));
  // The indices here are the ones a reader of the selector gets, so their order is part of the
  // meaning. Reordering the texts changes which sequence an index stands for without any compile
  // error.
  m_AcquisitionTypeBox->setItemText(0, T("Single Shot EPI"));
  m_AcquisitionTypeBox->setItemText(1, T("Conventional Spin Echo"));
  m_AcquisitionTypeBox->setItemText(2, T("Fast Spin Echo"));
  label_signalScale->setText(T("Signal Scale:"));
  label_numCoils->setText(T("<html><head/><body><p>Number of Channels:</p></body></html>"));
  m_NumCoilsBox->setToolTip(T("Number of coil elements used for the acquisiton."));
  label_coilSens->setText(T("<html><head/><body><p>Coil Sensitivity:</p></body></html>"));
  m_CoilSensBox->setItemText(0, T("Constant"));
  m_CoilSensBox->setItemText(1, T("Linear"));
  m_CoilSensBox->setItemText(2, T("Exponential"));
  label_etl->setText(T("<html><head/><body><p>Echo Train Length:</p></body></html>"));
  m_EtlBox->setToolTip(
      T("Only relevant for Fast Spin Echo sequence (number of k-space lines acquired with one RF pulse)"));
  label_te->setText(T("<html><head/><body><p>Echo Time <span style=\" font-style:italic;\">TE</span>:</p></body></html>"));
  m_TEbox->setToolTip(T("TE in milliseconds"));
  label_tr->setText(
      T("<html><head/><body><p>Repetition Time <span style=\" font-style:italic;\">TR</span>:</p></body></html>"));
  m_TRbox->setToolTip(T("TR in milliseconds"));
  label_ti->setText(
      T("<html><head/><body><p>Inversion Time <span style=\" font-style:italic;\">TI</span>:</p></body></html>"));
  m_TIbox->setToolTip(
      T("Inversion time (in ms) for inversion recovery sequences. If 0, no inversion pulse is simulated."));
  label_dwell->setText(T("Dwell Time:"));
  m_LineReadoutTimeBox->setToolTip(T("Dwell time (time to read one line in k-space) in ms."));
  label_partialFourier->setText(T("Partial Fourier:"));
  m_PartialFourier->setToolTip(T("Partial fourier factor (0.5-1)"));
  label_tinhom->setText(T("<html><head/><body><p><span style=\" font-style:italic;\">T</span><span style=\" "
                          "font-style:italic; vertical-align:sub;\">inhom</span> Relaxation:</p></body></html>"));
  m_T2starBox->setToolTip(T("Relaxation time due to magnetic field inhomogeneities (T2', in milliseconds)."));
  label_fiberRadius->setText(T("Fiber Radius:"));
  m_FiberRadius->setToolTip(
      T("Fiber radius used to calculate volume fractions (in \u00b5m). Set to 0 for automatic radius estimation."));
  m_ReversePhaseBox->setText(T("Reverse Phase Encoding Direction"));
  m_RelaxationBox->setText(T("Simulate Signal Relaxation"));
  m_RelaxationBox->setToolTip(
      T("<html><head/><body><p><span style=\" font-weight:600;\">TE</span>, <span style=\" "
        "font-weight:600;\">T</span><span style=\" font-weight:600; vertical-align:sub;\">inhom</span> and <span "
        "style=\" font-weight:600;\">T2</span> will have no effect if unchecked.</p></body></html>"));
  m_EnforcePureFiberVoxelsBox->setText(T("Disable Partial Volume Effects"));
  m_EnforcePureFiberVoxelsBox->setToolTip(
      T("Disable partial volume. Treat voxel content as fiber-only if at least one fiber is present."));
  m_VolumeFractionsBox->setText(T("Output Additional Images"));
  m_VolumeFractionsBox->setToolTip(T("Output phase image and volume fraction maps."));

  // Translated once and shared by the fraction boxes of compartments 1 to 3. The string is const
  // and each setToolTip call receives the same text, so an edit here reaches all three.
  const QString fractionTip = T("Optional! If no volume fraction map for this compartment is set, the corresponding "
                                "volume fractions are calculated from the input fibers.");
  m_IntraAxonalGroupBox->setTitle(T("Intra-axonal Compartment"));
  m_Compartment1Box->setItemText(0, T("Stick Model"));
  m_Compartment1Box->setItemText(1, T("Zeppelin Model"));
  m_Compartment1Box->setItemText(2, T("Tensor Model"));
  m_Compartment1Box->setItemText(3, T("Prototype Signal"));
  m_Compartment1Box->setToolTip(T("Select signal model for intra-axonal compartment."));
  label_comp1Fraction->setText(T("Volume Fraction:"));
  m_Comp1VolumeFraction->setToolTip(fractionTip);
  groupBox_5->setTitle(T("Inter-axonal Compartment"));
  // Index 0 is current in a newly built box, so this optional compartment starts at "--".
  // Compartment 1 has no such entry and therefore starts with the stick model.
  m_Compartment2Box->setItemText(0, T("--"));
  m_Compartment2Box->setItemText(1, T("Stick Model"));
  m_Compartment2Box->setItemText(2, T("Zeppelin Model"));
  m_Compartment2Box->setItemText(3, T("Tensor Model"));
  label_comp2Fraction->setText(T("Volume Fraction:"));
  m_Comp2VolumeFraction->setToolTip(fractionTip);
  groupBox_6->setTitle(T("Extra-axonal Compartments"));
  m_Compartment3Box->setItemText(0, T("Ball Model"));
  m_Compartment3Box->setItemText(1, T("Astrosticks Model"));
  m_Compartment3Box->setItemText(2, T("Dot Model"));
  m_Compartment3Box->setItemText(3, T("Prototype Signal"));
  m_Compartment3Box->setToolTip(T("Select signal model for extra-axonal compartment."));
  label_comp3Fraction->setText(T("Volume Fraction:"));
  m_Comp3VolumeFraction->setToolTip(fractionTip);
  m_Compartment4Box->setItemText(0, T("--"));
  m_Compartment4Box->setItemText(1, T("Ball Model"));
  m_Compartment4Box->setItemText(2, T("Astrosticks Model"));
  m_Compartment4Box->setItemText(3, T("Dot Model"));
  m_Compartment4Box->setItemText(4, T("Prototype Signal"));
  m_Compartment4Box->setToolTip(T("Select signal model for extra-axonal compartment."));
  label_comp4Fraction->setText(T("Volume Fraction:"));

  groupBox_3->setTitle(T("Noise and other Artifacts"));
  m_AddNoise->setText(T("Add Noise"));
  label_noiseDistribution->setText(T("Distribution:"));
  m_NoiseDistributionBox->setItemText(0, T("Complex Gaussian"));
  m_NoiseDistributionBox->setItemText(1, T("Rician"));
  m_NoiseDistributionBox->setToolTip(T("Noise distribution"));
  label_noiseVariance->setText(T("Variance:"));
  m_NoiseLevel->setToolTip(T("Variance of selected noise distribution."));
  m_AddSpikes->setText(T("Add Spikes"));
  label_spikeNum->setText(T("Num. Spikes:"));
  m_SpikeNumBox->setToolTip(T("The number of randomly occurring signal spikes."));
  label_spikeScale->setText(T("Scale:"));
  m_SpikeScaleBox->setToolTip(
      T("Spike amplitude relative to the largest signal amplitude of the corresponding k-space slice."));
  m_AddGhosts->setText(T("Add N/2 Ghosts"));
  label_kOffset->setText(T("K-Space Line Offset:"));
  m_kOffsetBox->setToolTip(T("A larger offset increases the inensity of the ghost image."));
  m_AddAliasing->setText(T("Add Aliasing"));
  label_wrap->setText(T("Shrink FOV (%):"));
  m_WrapBox->setToolTip(T("Shrink FOV by this percentage."));
  m_AddDistortions->setText(T("Add Distortions"));
  label_frequencyMap->setText(T("Frequency Map:"));
  m_FrequencyMapBox->setToolTip(T("Select image specifying the frequency inhomogeneities (in Hz)."));
  m_AddDrift->setText(T("Add Signal Drift"));
  label_drift->setText(T("Signal Reduction (%):"));
  m_DriftFactor->setToolTip(
      T("Global signal in last simulated volume is specified percentage lower than in the first volume."));
  m_AddMotion->setText(T("Add Motion Artifacts"));
  m_RandomMotion->setText(T("Randomize motion"));
  m_RandomMotion->setToolTip(T("Toggle between random movement and linear movement."));
  label_motionVolumes->setText(T("Motion volumes:"));
  // The preset is a keyword and differs from an empty field: "random" picks the volumes at random,
  // blank means motion in all of them. By the tooltip's rule, "-1 -2 -3" with ten volumes, 0 to 9,
  // leaves motion in volumes 0 and 4 to 9.
  m_MotionVolumesBox->setText(T("random"));
  m_MotionVolumesBox->setToolTip(
      T("<html><head/><body><p>Type in the volume indices that should be affected by motion (e.g. \"0 3 7\" whithout "
        "quotation marks). Leave blank for motion in all volumes. Type in \"random\" to randomly select volumes for "
        "motion. A list of negative numbers (e.g. -1 -2 -3) excludes volumes (e.g. 1 2 3) selects all remaining "
        "volumes.</p></body></html>"));
  m_RotationArtifactFrame->setTitle(T("Rotation"));
  label_rotationAxis->setText(T("Axis:"));
  label_rotationX->setText(T("x"));
  label_rotationY->setText(T("y"));
  label_rotationZ->setText(T("z"));
  label_rotationDegree->setText(T("Degree:"));
  m_MaxRotationBoxX->setToolTip(T("Maximum rotation around x-axis."));
  m_MaxRotationBoxY->setToolTip(T("Maximum rotation around y-axis."));
  m_MaxRotationBoxZ->setToolTip(T("Maximum rotation around z-axis."));
  m_TranslationArtifactFrame->setTitle(T("Translation"));
  label_translationAxis->setText(T("Axis:"));
  label_translationX->setText(T("x"));
  label_translationY->setText(T("y"));
  label_translationZ->setText(T("z"));
  label_translationDistance->setText(T("Distance:"));
  m_MaxTranslationBoxX->setToolTip(T("Maximum translation along x-axis."));
  m_MaxTranslationBoxY->setToolTip(T("Maximum translation along y-axis."));
  m_MaxTranslationBoxZ->setToolTip(T("Maximum translation along z-axis."));
  m_AddEddy->setText(T("Add Eddy Current Effects"));
  label_eddy->setText(T("Gradient:"));
  m_EddyGradientStrength->setToolTip(T("Eddy current induced magnetic field gradient (in mT/m)."));
  m_AddGibbsRinging->setText(T("Add Gibbs Ringing"));
  m_AddGibbsRinging->setToolTip(T("Add ringing artifacts occuring at strong edges in the image."));
  // The two cases differ in method and cost. A value of 10 sets the upper 10 percent of the
  // frequencies to 0 in k-space, while 0 makes the simulation work on input of twice the
  // resolution and crop it.
  m_ZeroRinging->setToolTip(
      T("If > 0, ringing is simulated by by setting the defined percentage of higher frequencies to 0 in k-space. "
        "Otherwise, the input to the k-space simulation is generated with twice the resolution and cropped during "
        "k-space simulation (much slower)."));
}
