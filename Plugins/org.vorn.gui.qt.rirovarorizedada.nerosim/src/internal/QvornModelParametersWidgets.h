/*
 * Declares the form classes, which hold widget pointers, and the QWidget panels that own one form
 * each. A panel is usable as soon as it is constructed, because its constructor builds the form
 * inside the panel itself. Two of the panels also keep an FA label in step with their boxes.
 */
#ifndef QvornModelParametersWidgets_h
#define QvornModelParametersWidgets_h

#include <QWidget>

// Only pointers to these types appear below, so code that reads a box through m_Controls has to
// include its Qt header.
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QLabel;
class QSpinBox;

/* The seven panels that edit one compartment signal model each. Their forms
 * are built in code; the view reads and writes the boxes through the public
 * m_Controls. Relaxation times in ms, diffusivities and ADC bounds in mm^2/s. */

namespace Ui
{
  /** Rows shared by the relaxation-based forms: T1 and T2. */
  struct QvornRelaxationRows
  {
    // Stored with the shared rows because SetupRelaxation creates it; derived forms add their own
    // rows to this same grid from row 2 on.
    QGridLayout *gridLayout = nullptr;
    QLabel *label_T1 = nullptr;
    QSpinBox *m_T1box = nullptr;
    QLabel *label_T2 = nullptr;
    QSpinBox *m_T2box = nullptr;
  };

  // The three diffusivities are separate inputs; nothing in the form sorts them, and FA does not
  // depend on their order.
  class QvornTensorModelParametersWidgetControls : public QvornRelaxationRows
  {
  public:
    QLabel *label_D1 = nullptr;
    QDoubleSpinBox *m_D1box = nullptr;
    QLabel *label_D2 = nullptr;
    QDoubleSpinBox *m_D2box = nullptr;
    QLabel *label_D3 = nullptr;
    QDoubleSpinBox *m_D3box = nullptr;
    QLabel *label_FA = nullptr;
    QLabel *m_FaLabel = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // m_D2box holds the value for both perpendicular directions, so there is no third box.
  class QvornZeppelinModelParametersWidgetControls : public QvornRelaxationRows
  {
  public:
    QLabel *label_D1 = nullptr;
    QDoubleSpinBox *m_D1box = nullptr;
    QLabel *label_D2 = nullptr;
    QDoubleSpinBox *m_D2box = nullptr;
    QLabel *label_FA = nullptr;
    QLabel *m_FaLabel = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // One diffusivity, along the stick, and no FA label.
  class QvornStickModelParametersWidgetControls : public QvornRelaxationRows
  {
  public:
    QLabel *label_D1 = nullptr;
    QDoubleSpinBox *m_D1box = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // Adds no members: T1 and T2 from the base are its only inputs.
  class QvornDotModelParametersWidgetControls : public QvornRelaxationRows
  {
  public:
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // Has the same members as the stick form; the differences lie in start values and texts.
  class QvornBallModelParametersWidgetControls : public QvornRelaxationRows
  {
  public:
    QLabel *label_D1 = nullptr;
    QDoubleSpinBox *m_D1box = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // Repeats the T1 and T2 members instead of inheriting them, because its number rows live in the
  // inner gridLayout_2 and not in gridLayout.
  class QvornAstrosticksModelParametersWidgetControls
  {
  public:
    QGridLayout *gridLayout = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *label_T1 = nullptr;
    QSpinBox *m_T1box = nullptr;
    QLabel *label_T2 = nullptr;
    QSpinBox *m_T2box = nullptr;
    QLabel *label_D1 = nullptr;
    QDoubleSpinBox *m_D1box = nullptr;
    QCheckBox *m_RandomCheck = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };

  // Holds selection bounds rather than tissue parameters, so it has no T1 or T2 rows.
  class QvornPrototypeSignalParametersWidgetControls
  {
  public:
    QGridLayout *gridLayout = nullptr;
    QLabel *label_MinFa = nullptr;
    QDoubleSpinBox *m_MinFaBox = nullptr;
    QLabel *label_MaxFa = nullptr;
    QDoubleSpinBox *m_MaxFaBox = nullptr;
    QLabel *label_MinAdc = nullptr;
    QDoubleSpinBox *m_MinAdcBox = nullptr;
    QLabel *label_MaxAdc = nullptr;
    QDoubleSpinBox *m_MaxAdcBox = nullptr;
    QLabel *label_NumSamples = nullptr;
    QSpinBox *m_NumSamplesBox = nullptr;
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

/** Tensor model: T1, T2 and the three eigenvalues, with the live FA of diag(d1, d2, d3). */
class QvornTensorModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  // The flags argument is accepted but has no effect.
  explicit QvornTensorModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornTensorModelParametersWidget() override;
  // Builds the form on the first call, made by the constructor, and does nothing on later ones.
  virtual void CreateQtPartControl(QWidget *parent);
  // Recomputes the FA label from the current box values.
  void UpdateUi();
  // Owned by this widget and deleted in its destructor; the widgets it points to belong to their
  // Qt parents. It is non-null after construction.
  Ui::QvornTensorModelParametersWidgetControls *m_Controls = nullptr;
protected slots:
  // Runs on each value change of a diffusivity box and calls UpdateUi.
  void DChanged(double value);
};

/** Zeppelin: a tensor whose two perpendicular eigenvalues are equal. */
class QvornZeppelinModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornZeppelinModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornZeppelinModelParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  // Computes FA with the perpendicular value used twice.
  void UpdateUi();
  Ui::QvornZeppelinModelParametersWidgetControls *m_Controls = nullptr;
protected slots:
  void DChanged(double value);
};

// Stick model: T1, T2 and one diffusivity; it needs no slots because it shows nothing derived from
// its input.
class QvornStickModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornStickModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornStickModelParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  Ui::QvornStickModelParametersWidgetControls *m_Controls = nullptr;
};

/** Dot model: T1 may be -1, read by the view as "no T1 effect". */
class QvornDotModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornDotModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornDotModelParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  Ui::QvornDotModelParametersWidgetControls *m_Controls = nullptr;
};

// Ball model: T1, T2 and a single diffusivity with no direction attached.
class QvornBallModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornBallModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornBallModelParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  Ui::QvornBallModelParametersWidgetControls *m_Controls = nullptr;
};

// Astrosticks model: T1, T2, the diffusivity along the sticks and a switch for a random number and
// orientation of sticks.
class QvornAstrosticksModelParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornAstrosticksModelParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornAstrosticksModelParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  Ui::QvornAstrosticksModelParametersWidgetControls *m_Controls = nullptr;
};

/** Bounds of the template voxels that give prototype signals. */
class QvornPrototypeSignalParametersWidget : public QWidget
{
  Q_OBJECT
public:
  explicit QvornPrototypeSignalParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags f = {});
  ~QvornPrototypeSignalParametersWidget() override;
  virtual void CreateQtPartControl(QWidget *parent);
  // Gives access to the FA and ADC bounds and the number of samples; owned and deleted by this
  // panel.
  Ui::QvornPrototypeSignalParametersWidgetControls *m_Controls = nullptr;
};

/** FA of the diagonal tensor diag(a, b, c), each value rounded to float first. */
double QvornDiagonalTensorFa(double a, double b, double c);

#endif
