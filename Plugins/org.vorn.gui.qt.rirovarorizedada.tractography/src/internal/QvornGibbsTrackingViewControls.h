/*
 * Declares the widgets of the global tracking panel as plain public pointers, which setupUi
 * creates and fills in. The view reads settings from them and writes its progress back to them, so
 * this class holds no logic or run state of its own.
 */
#ifndef QvornGibbsTrackingViewControls_h
#define QvornGibbsTrackingViewControls_h

// Forward declarations are enough because the class only holds pointers; code that calls into a
// widget includes its header itself.
class QCheckBox;
class QCommandLinkButton;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QWidget;
class QvornDataStorageComboBox;
class QvornDataStorageComboBoxWithSelectNone;

namespace Ui
{
  /** The form of the global tractography view, built in code. */
  class QvornGibbsTrackingViewControls
  {
  public:
    // The pointers here do not own anything: they are null until setupUi runs, and afterwards the
    // widgets belong to their Qt parents and go when the form is destroyed.
    QGroupBox *m_DataFrame = nullptr;
    QvornDataStorageComboBox *m_InputImageBox = nullptr;
    QvornDataStorageComboBoxWithSelectNone *m_MaskImageBox = nullptr;
    QCommandLinkButton *m_TrackingStart = nullptr;
    QCommandLinkButton *m_TrackingStop = nullptr;
    QGroupBox *m_ParametersFrame = nullptr;
    QLabel *m_IterationsLabel = nullptr;
    QLineEdit *m_IterationsBox = nullptr;
    QLineEdit *m_OutputFileLabel = nullptr;
    QToolButton *m_OutputFileButton = nullptr;
    QCheckBox *m_VisualizationCheckbox = nullptr;
    QToolButton *m_VisualizeOnceButton = nullptr;
    QCheckBox *m_AdvancedSettingsCheckbox = nullptr;
    QFrame *m_AdvancedFrame = nullptr;
    // Each slider is paired with the label that shows its value as text, since the slider alone
    // holds only whole steps.
    QSlider *m_ParticleLengthSlider = nullptr;
    QLabel *m_ParticleLengthLabel = nullptr;
    QSlider *m_ParticleWidthSlider = nullptr;
    QLabel *m_ParticleWidthLabel = nullptr;
    QSlider *m_ParticleWeightSlider = nullptr;
    QLabel *m_ParticleWeightLabel = nullptr;
    QSlider *m_StartTempSlider = nullptr;
    QLabel *m_StartTempLabel = nullptr;
    QSlider *m_EndTempSlider = nullptr;
    QLabel *m_EndTempLabel = nullptr;
    QSlider *m_InExBalanceSlider = nullptr;
    QLabel *m_InExBalanceLabel = nullptr;
    QSlider *m_FiberLengthSlider = nullptr;
    QLabel *m_FiberLengthLabel = nullptr;
    QSlider *m_CurvatureThresholdSlider = nullptr;
    QLabel *m_CurvatureThresholdLabel = nullptr;
    QSlider *m_RandomSeedSlider = nullptr;
    QLabel *m_RandomSeedLabel = nullptr;
    QCommandLinkButton *m_SaveTrackingParameters = nullptr;
    QCommandLinkButton *m_LoadTrackingParameters = nullptr;
    // The monitor labels read "-" until something writes a figure.
    QLabel *m_CurrentStepLabel = nullptr;
    QLabel *m_AcceptedFibersLabel = nullptr;
    QLabel *m_NumConnectionsLabel = nullptr;
    QLabel *m_NumParticlesLabel = nullptr;
    QLabel *m_ProposalAcceptance = nullptr;
    QLabel *m_TrackingTimeLabel = nullptr;
    QLabel *m_SpeedLabel = nullptr; // iterations per second and the time to the set count

    void setupUi(QWidget *form);
  };
} // namespace Ui

#endif
