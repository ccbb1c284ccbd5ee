/*
 * Implements the parameter panels of the signal models. Constructing a panel calls its
 * CreateQtPartControl, which allocates the matching form object, and that form's setupUi builds
 * the rows with shared helpers and then sets the texts. The tensor and zeppelin panels also
 * connect their diffusivity boxes to DChanged, which recomputes the FA label through
 * QvornDiagonalTensorFa. The other panels only hold input, read through m_Controls.
 */
#include "QvornModelParametersWidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace
{
  // Passing form to the constructor installs the grid as its layout, so this may be called only
  // once per form. Margins are zero, so the panel adds no border inside its host.
  QGridLayout *NewGrid(QWidget *form)
  {
    auto *grid = new QGridLayout(form);
    grid->setObjectName("gridLayout");
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
  }

  // Puts an empty label in column 0, the caption column; the text follows in retranslateUi. The
  // parent should be the widget that carries the grid.
  QLabel *NewLabel(QWidget *parent, QGridLayout *grid, int row, const char *name)
  {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    grid->addWidget(label, row, 0);
    return label;
  }

  // Puts the box in column 1, beside the caption of the same row. The range is widened before the
  // value is set because a QSpinBox starts with 0 to 99: a T1 of 1459 would otherwise be cut to
  // 99. The upper limit still fits a 32-bit int.
  QSpinBox *NewIntBox(QWidget *parent, QGridLayout *grid, int row, const char *name, int minimum, int value)
  {
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setMinimum(minimum);
    box->setMaximum(999999999);
    box->setSingleStep(1);
    box->setValue(value);
    grid->addWidget(box, row, 1);
    return box;
  }

  // Five decimals are set before the value because Qt's default of two would turn 0.00025 into 0.
  // The fixed range 0 to 1 serves FA bounds as well as diffusivities and ADC bounds; only step and
  // start value differ between callers.
  QDoubleSpinBox *NewDoubleBox(QWidget *parent, QGridLayout *grid, int row, const char *name, double step, double value)
  {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(5);
    box->setMinimum(0);
    box->setMaximum(1);
    box->setSingleStep(step);
    box->setValue(value);
    grid->addWidget(box, row, 1);
    return box;
  }

  // Creates the grid and fills rows 0 and 1, so it has to run before a form adds anything of its
  // own, and those additions start at row 2. Forms derived from QvornRelaxationRows pass
  // themselves as rows. The T1 minimum is a parameter because the dot model allows -1; T2 starts
  // at 0 everywhere.
  void SetupRelaxation(Ui::QvornRelaxationRows &rows, QWidget *form, int t1Minimum, int t1, int t2)
  {
    rows.gridLayout = NewGrid(form);
    rows.label_T1 = NewLabel(form, rows.gridLayout, 0, "label_T1");
    rows.m_T1box = NewIntBox(form, rows.gridLayout, 0, "m_T1box", t1Minimum, t1);
    rows.label_T2 = NewLabel(form, rows.gridLayout, 1, "label_T2");
    rows.m_T2box = NewIntBox(form, rows.gridLayout, 1, "m_T2box", 0, t2);
  }

  // Needs only the label and box pointers, not the grid, which lets a form that is not derived
  // from QvornRelaxationRows use it through a temporary struct.
  void TranslateRelaxation(Ui::QvornRelaxationRows &rows, const char *context, QWidget *form)
  {
    form->setWindowTitle(QCoreApplication::translate(context, "Form"));
    rows.label_T1->setText(QCoreApplication::translate(context, "<html><head/><body><p><span style=\" font-style:italic;\">T1</span> - Relaxation:</p></body></html>"));
    rows.m_T1box->setToolTip(QCoreApplication::translate(context, "T1 relaxation time of this compartment (in milliseconds)."));
    rows.label_T2->setText(QCoreApplication::translate(context, "<html><head/><body><p><span style=\" font-style:italic;\">T2</span> - Relaxation:</p></body></html>"));
    rows.m_T2box->setToolTip(QCoreApplication::translate(context, "T2 relaxation time of this compartment (in milliseconds)."));
  }

  // Inserts the subscript before the lookup, so the finished text, subscript included, is the
  // translation key. The temporary byte array lives until the return expression has been
  // evaluated, so the pointer given to translate stays valid during the call. The subscript is
  // decoded as UTF-8.
  QString DiffusivityLabel(const char *context, const char *subscript)
  {
    return QCoreApplication::translate(
        context,
        QString("<html><head/><body><p><span style=\" font-style:italic;\">d</span><span style=\" font-style:italic; "
                "vertical-align:sub;\">%1</span>: [mm<span style=\" vertical-align:super;\">2</span>/s]</p></body></html>")
            .arg(QString::fromUtf8(subscript))
            .toUtf8()
            .constData());
  }

  // Caption for the models with a single diffusivity, which need no subscript to tell directions
  // apart.
  const char *const PlainDiffusivity =
      "<html><head/><body><p><span style=\" font-style:italic;\">d</span> [mm<span style=\" "
      "vertical-align:super;\">2</span>/s]</p></body></html>";
} // namespace

// Uses FA = sqrt((3s - t^2) / (2s)), with s the sum of squares and t the trace, which equals the
// usual form based on deviations from the mean. For 0.001, 0.00025, 0.00025: s = 1.125e-6, t =
// 0.0015, n = 3.375e-6 - 2.25e-6 = 1.125e-6, so FA = sqrt(0.5), about 0.7071. A single non-zero
// value gives 1.
double QvornDiagonalTensorFa(double a, double b, double c)
{
  // Only the inputs lose precision here; the parameters are doubles, so the sums below are still
  // computed in double.
  a = static_cast<float>(a);
  b = static_cast<float>(b);
  c = static_cast<float>(c);
  const double s = a * a + b * b + c * c;
  // With all three values 0 the quotient would be 0 / 0, so that case falls through to the final
  // return.
  if (s > 0)
  {
    const double t = a + b + c;
    const double n = 3 * s - t * t;
    // For equal values n is 0 in theory, but rounding can leave it slightly negative, and the
    // square root would then be NaN.
    if (n > 0)
      return std::sqrt(n / (2 * s));
  }
  // Reached by the zero tensor and by isotropic tensors, for example 0.001 three times.
  return 0;
}

// --- forms -----------------------------------------------------------------

void Ui::QvornTensorModelParametersWidgetControls::setupUi(QWidget *form)
{
  // A name already set on the form wins over the default.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornTensorModelParametersWidgetControls");
  // Has to come first: it creates gridLayout, which the calls below pass on. T1 starts at 974 ms
  // and T2 at 70 ms.
  SetupRelaxation(*this, form, 0, 974, 70);
  label_D1 = NewLabel(form, gridLayout, 2, "label_D1");
  // The start values, 0.001 along the main axis and 0.00025 across it, describe an elongated
  // tensor with an FA of about 0.707.
  m_D1box = NewDoubleBox(form, gridLayout, 2, "m_D1box", 0.0001, 0.001);
  label_D2 = NewLabel(form, gridLayout, 3, "label_D2");
  m_D2box = NewDoubleBox(form, gridLayout, 3, "m_D2box", 0.0001, 0.00025);
  label_D3 = NewLabel(form, gridLayout, 4, "label_D3");
  m_D3box = NewDoubleBox(form, gridLayout, 4, "m_D3box", 0.0001, 0.00025);
  label_FA = NewLabel(form, gridLayout, 5, "label_FA");
  // Built without NewLabel because that helper always places its label in column 0, and this one
  // shows a value in column 1.
  m_FaLabel = new QLabel(form);
  m_FaLabel->setObjectName("m_FaLabel");
  gridLayout->addWidget(m_FaLabel, 5, 1);
  // Each call moves its second widget right behind the first, so the calls must run in this order
  // to give the chain T2, D1, D2, D3.
  QWidget::setTabOrder(m_T2box, m_D1box);
  QWidget::setTabOrder(m_D1box, m_D2box);
  QWidget::setTabOrder(m_D2box, m_D3box);
  retranslateUi(form);
}

// Leaves the FA label at "-". The number appears only when the widget's UpdateUi runs afterwards,
// so a later call of this method has to be followed by UpdateUi.
void Ui::QvornTensorModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornTensorModelParametersWidgetControls";
  TranslateRelaxation(*this, context, form);
  label_D1->setText(DiffusivityLabel(context, "\u2016"));
  m_D1box->setToolTip(QCoreApplication::translate(context, "Diffusivity along largest eigenvector."));
  label_D2->setText(DiffusivityLabel(context, "\u27c21"));
  m_D2box->setToolTip(QCoreApplication::translate(context, "Diffusivity along second eigenvector."));
  label_D3->setText(DiffusivityLabel(context, "\u27c22"));
  m_D3box->setToolTip(QCoreApplication::translate(context, "Diffusivity along third eigenvector."));
  label_FA->setText(QCoreApplication::translate(context, "FA:"));
  m_FaLabel->setToolTip(QCoreApplication::translate(context, "Fractional anisotropy of resulting tensor."));
  m_FaLabel->setText(QCoreApplication::translate(context, "-"));
}

// Like the tensor form, but one box stands for both perpendicular diffusivities, so the FA row
// moves up to row 4.
void Ui::QvornZeppelinModelParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornZeppelinModelParametersWidgetControls");
  SetupRelaxation(*this, form, 0, 974, 70);
  label_D1 = NewLabel(form, gridLayout, 2, "label_D1");
  m_D1box = NewDoubleBox(form, gridLayout, 2, "m_D1box", 0.0001, 0.001);
  label_D2 = NewLabel(form, gridLayout, 3, "label_D2");
  m_D2box = NewDoubleBox(form, gridLayout, 3, "m_D2box", 0.0001, 0.00025);
  label_FA = NewLabel(form, gridLayout, 4, "label_FA");
  m_FaLabel = new QLabel(form);
  m_FaLabel->setObjectName("m_FaLabel");
  gridLayout->addWidget(m_FaLabel, 4, 1);
  retranslateUi(form);
}

// Here too the FA label is reset to "-" and needs UpdateUi afterwards. The perpendicular sign
// carries no number because the value counts for two directions.
void Ui::QvornZeppelinModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornZeppelinModelParametersWidgetControls";
  TranslateRelaxation(*this, context, form);
  label_D1->setText(DiffusivityLabel(context, "\u2016"));
  m_D1box->setToolTip(QCoreApplication::translate(context, "Diffusivity along largest eigenvector."));
  label_D2->setText(DiffusivityLabel(context, "\u27c2"));
  m_D2box->setToolTip(QCoreApplication::translate(context, "Diffusivity along second and third eigenvector."));
  label_FA->setText(QCoreApplication::translate(context, "FA:"));
  m_FaLabel->setToolTip(QCoreApplication::translate(context, "Fractional anisotropy of resulting tensor."));
  m_FaLabel->setText(QCoreApplication::translate(context, "-"));
}

// Adds one diffusivity to the relaxation rows; it has the same T1, T2 and D1 start values as the
// tensor and zeppelin forms.
void Ui::QvornStickModelParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornStickModelParametersWidgetControls");
  SetupRelaxation(*this, form, 0, 974, 70);
  label_D1 = NewLabel(form, gridLayout, 2, "label_D1");
  m_D1box = NewDoubleBox(form, gridLayout, 2, "m_D1box", 0.0001, 0.001);
  retranslateUi(form);
}

void Ui::QvornStickModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornStickModelParametersWidgetControls";
  TranslateRelaxation(*this, context, form);
  label_D1->setText(QCoreApplication::translate(context, PlainDiffusivity));
  m_D1box->setToolTip(QCoreApplication::translate(context, "Diffusivity along stick."));
}

// The only form that lets T1 go down to -1. It has no diffusivity row, so the two relaxation rows
// are the whole panel.
void Ui::QvornDotModelParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornDotModelParametersWidgetControls");
  SetupRelaxation(*this, form, -1, 1459, 96);
  retranslateUi(form);
}

// The shared texts are enough, since this form adds no widgets of its own.
void Ui::QvornDotModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  TranslateRelaxation(*this, "QvornDotModelParametersWidgetControls", form);
}

// Same rows as the stick form, but with the longer relaxation times 1459 ms and 96 ms that the dot
// and astrosticks forms also start with.
void Ui::QvornBallModelParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornBallModelParametersWidgetControls");
  SetupRelaxation(*this, form, 0, 1459, 96);
  label_D1 = NewLabel(form, gridLayout, 2, "label_D1");
  m_D1box = NewDoubleBox(form, gridLayout, 2, "m_D1box", 0.0001, 0.001);
  retranslateUi(form);
}

void Ui::QvornBallModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornBallModelParametersWidgetControls";
  TranslateRelaxation(*this, context, form);
  label_D1->setText(QCoreApplication::translate(context, PlainDiffusivity));
}

// Nests two grids: the number rows sit in a frame with its own layout, and the outer grid holds
// that frame and the check box. SetupRelaxation is not used because it would install its grid on
// the form itself instead of on the frame.
void Ui::QvornAstrosticksModelParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornAstrosticksModelParametersWidgetControls");
  gridLayout = NewGrid(form);
  frame = new QFrame(form);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  gridLayout_2 = new QGridLayout(frame);
  gridLayout_2->setObjectName("gridLayout_2");
  gridLayout_2->setContentsMargins(0, 0, 0, 0);
  // The parent is the frame, matching the widget that carries gridLayout_2.
  label_T1 = NewLabel(frame, gridLayout_2, 0, "label_T1");
  m_T1box = NewIntBox(frame, gridLayout_2, 0, "m_T1box", 0, 1459);
  label_T2 = NewLabel(frame, gridLayout_2, 1, "label_T2");
  m_T2box = NewIntBox(frame, gridLayout_2, 1, "m_T2box", 0, 96);
  label_D1 = NewLabel(frame, gridLayout_2, 2, "label_D1");
  m_D1box = NewDoubleBox(frame, gridLayout_2, 2, "m_D1box", 0.0001, 0.001);
  gridLayout->addWidget(frame, 0, 0, 1, 2);
  m_RandomCheck = new QCheckBox(form);
  m_RandomCheck->setObjectName("m_RandomCheck");
  // Random sticks are the default; the box has to be unchecked to turn them off.
  m_RandomCheck->setChecked(true);
  gridLayout->addWidget(m_RandomCheck, 1, 0, 1, 2);
  retranslateUi(form);
}

void Ui::QvornAstrosticksModelParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornAstrosticksModelParametersWidgetControls";
  // Borrows the widget pointers for one call, since this class has the same members but not the
  // same base. The struct owns nothing, and its grid pointer stays null because
  // TranslateRelaxation does not read it.
  Ui::QvornRelaxationRows rows;
  rows.label_T1 = label_T1;
  rows.m_T1box = m_T1box;
  rows.label_T2 = label_T2;
  rows.m_T2box = m_T2box;
  TranslateRelaxation(rows, context, form);
  label_D1->setText(QCoreApplication::translate(context, PlainDiffusivity));
  m_D1box->setToolTip(QCoreApplication::translate(context, "Diffusivity along sticks."));
  m_RandomCheck->setText(QCoreApplication::translate(context, "Randomize Sticks"));
  m_RandomCheck->setToolTip(QCoreApplication::translate(context, "Use random number and orientation of sticks."));
}

// Has no relaxation rows, so it creates the grid itself and starts at row 0. The start values
// select FA from 0.7 to 0.9 and ADC from 0 to 0.001, with 1000 samples. FA steps by 0.01 and ADC
// by 0.0001 to suit their different scales.
void Ui::QvornPrototypeSignalParametersWidgetControls::setupUi(QWidget *form)
{
  if (form->objectName().isEmpty())
    form->setObjectName("QvornPrototypeSignalParametersWidgetControls");
  gridLayout = NewGrid(form);
  label_MinFa = NewLabel(form, gridLayout, 0, "label_MinFa");
  m_MinFaBox = NewDoubleBox(form, gridLayout, 0, "m_MinFaBox", 0.01, 0.7);
  label_MaxFa = NewLabel(form, gridLayout, 1, "label_MaxFa");
  m_MaxFaBox = NewDoubleBox(form, gridLayout, 1, "m_MaxFaBox", 0.01, 0.9);
  label_MinAdc = NewLabel(form, gridLayout, 2, "label_MinAdc");
  m_MinAdcBox = NewDoubleBox(form, gridLayout, 2, "m_MinAdcBox", 0.0001, 0);
  label_MaxAdc = NewLabel(form, gridLayout, 3, "label_MaxAdc");
  m_MaxAdcBox = NewDoubleBox(form, gridLayout, 3, "m_MaxAdcBox", 0.0001, 0.001);
  label_NumSamples = NewLabel(form, gridLayout, 4, "label_NumSamples");
  m_NumSamplesBox = NewIntBox(form, gridLayout, 4, "m_NumSamplesBox", 0, 1000);
  retranslateUi(form);
}

void Ui::QvornPrototypeSignalParametersWidgetControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornPrototypeSignalParametersWidgetControls";
  form->setWindowTitle(QCoreApplication::translate(context, "Form"));
  label_MinFa->setText(QCoreApplication::translate(context, "Min. FA:"));
  label_MaxFa->setText(QCoreApplication::translate(context, "Max. FA:"));
  label_MinAdc->setText(QCoreApplication::translate(context, "<html><head/><body><p>Min. ADC [mm<span style=\" vertical-align:super;\">2</span>/s]:</p></body></html>"));
  label_MaxAdc->setText(QCoreApplication::translate(context, "<html><head/><body><p>Max. ADC [mm<span style=\" vertical-align:super;\">2</span>/s]:</p></body></html>"));
  label_NumSamples->setText(QCoreApplication::translate(context, "Number of Samples:"));
}

// --- widgets ---------------------------------------------------------------

#define VORN_MODEL_WIDGET(Widget)                                                                                    \
  Widget::Widget(QWidget *parent, Qt::WindowFlags) : QWidget(parent) { this->CreateQtPartControl(this); }            \
  Widget::~Widget() { delete m_Controls; }

// Each line defines a constructor and a destructor. The constructor builds the form at once; a
// virtual call made there runs this class's own CreateQtPartControl, not an override in a
// subclass. The window flags are accepted but not passed to QWidget. The destructor deletes only
// the struct of pointers; the child widgets go afterwards, with the QWidget base.
VORN_MODEL_WIDGET(QvornTensorModelParametersWidget)
VORN_MODEL_WIDGET(QvornZeppelinModelParametersWidget)
VORN_MODEL_WIDGET(QvornStickModelParametersWidget)
VORN_MODEL_WIDGET(QvornDotModelParametersWidget)
VORN_MODEL_WIDGET(QvornBallModelParametersWidget)
VORN_MODEL_WIDGET(QvornAstrosticksModelParametersWidget)
VORN_MODEL_WIDGET(QvornPrototypeSignalParametersWidget)
#undef VORN_MODEL_WIDGET

#define VORN_PLAIN_PART_CONTROL(Widget, Form)                                                                        \
  void Widget::CreateQtPartControl(QWidget *parent)                                                                  \
  {                                                                                                                  \
    if (m_Controls)                                                                                                  \
      return;                                                                                                        \
    m_Controls = new Ui::Form;                                                                                       \
    m_Controls->setupUi(parent);                                                                                     \
  }

VORN_PLAIN_PART_CONTROL(QvornStickModelParametersWidget, QvornStickModelParametersWidgetControls)
VORN_PLAIN_PART_CONTROL(QvornDotModelParametersWidget, QvornDotModelParametersWidgetControls)
VORN_PLAIN_PART_CONTROL(QvornBallModelParametersWidget, QvornBallModelParametersWidgetControls)
VORN_PLAIN_PART_CONTROL(QvornAstrosticksModelParametersWidget, QvornAstrosticksModelParametersWidgetControls)
VORN_PLAIN_PART_CONTROL(QvornPrototypeSignalParametersWidget, QvornPrototypeSignalParametersWidgetControls)
#undef VORN_PLAIN_PART_CONTROL

void QvornTensorModelParametersWidget::CreateQtPartControl(QWidget *parent)
{
  // The constructor has already built the form, so a later call returns here and its parent
  // argument has no effect.
  if (m_Controls)
    return;
  m_Controls = new Ui::QvornTensorModelParametersWidgetControls;
  m_Controls->setupUi(parent);
  // Connected after setupUi, so setting the start values does not trigger DChanged while the form
  // is still being built.
  for (QDoubleSpinBox *box : {m_Controls->m_D1box, m_Controls->m_D2box, m_Controls->m_D3box})
    connect(box, SIGNAL(valueChanged(double)), this, SLOT(DChanged(double)));
  // No signal has arrived for the start values, so the "-" left by retranslateUi is replaced by an
  // explicit first update.
  this->UpdateUi();
}

// Reads the boxes afresh and keeps no copy of the FA. m_Controls must be set, which holds once the
// constructor has finished.
void QvornTensorModelParametersWidget::UpdateUi()
{
  const double fa = QvornDiagonalTensorFa(m_Controls->m_D1box->value(), m_Controls->m_D2box->value(),
                                          m_Controls->m_D3box->value());
  // Shows up to six significant digits, so the start values give 0.707107.
  m_Controls->m_FaLabel->setText(QString::number(fa, 'g', 6));
}

// The new value is ignored because FA depends on all three boxes, and this one slot serves each of
// them.
void QvornTensorModelParametersWidget::DChanged(double)
{
  this->UpdateUi();
}

// Follows the same order as the tensor panel: build the form, connect the boxes, then compute the
// first FA.
void QvornZeppelinModelParametersWidget::CreateQtPartControl(QWidget *parent)
{
  if (m_Controls)
    return;
  m_Controls = new Ui::QvornZeppelinModelParametersWidgetControls;
  m_Controls->setupUi(parent);
  for (QDoubleSpinBox *box : {m_Controls->m_D1box, m_Controls->m_D2box})
    connect(box, SIGNAL(valueChanged(double)), this, SLOT(DChanged(double)));
  this->UpdateUi();
}

// Passes the perpendicular value twice, as second and third eigenvalue. With D1 at 0.001, a D2 of
// 0.00025 gives about 0.707, and raising D2 to 0.001 makes the tensor isotropic with FA 0.
void QvornZeppelinModelParametersWidget::UpdateUi()
{
  const double fa = QvornDiagonalTensorFa(m_Controls->m_D1box->value(), m_Controls->m_D2box->value(),
                                          m_Controls->m_D2box->value());
  m_Controls->m_FaLabel->setText(QString::number(fa, 'g', 6));
}

// Shared by both diffusivity boxes, so it recomputes from the form instead of using the value it
// is given.
void QvornZeppelinModelParametersWidget::DChanged(double)
{
  this->UpdateUi();
}
