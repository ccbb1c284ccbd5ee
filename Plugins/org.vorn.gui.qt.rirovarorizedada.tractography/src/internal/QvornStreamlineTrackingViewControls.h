/*
 * Gathers pointers to the widgets of one form, so that the view's code can reach each control as a
 * member. All of them start as null and stay so until setupUi has run, so call it before using
 * any. retranslateUi works on widgets that already exist and therefore belongs after their
 * creation. The class declares no destructor, so destroying this object deletes none of the
 * widgets.
 */
#ifndef QvornStreamlineTrackingViewControls_h
#define QvornStreamlineTrackingViewControls_h

// Forward declarations are enough because the form holds only pointers; code that calls into a
// widget must include that widget's own header.
class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QSpinBox;
class QTextEdit;
class QToolBox;
class QWidget;
// Declared at global scope like the Qt classes, since a class declared inside Ui would be a
// different type.
class QvornSingleNodeSelectionWidget;

namespace Ui
{
  /** The form of the streamline tractography view, built in code: a header
   *  (input, status, start, stop, parameter files) above a tool box of seven
   *  pages. */
  class QvornStreamlineTrackingViewControls
  {
  public:
    // Header.
    QFrame *frame_5 = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *m_TensorImageLabel = nullptr;
    QTextEdit *m_StatusTextBox = nullptr;
    QCommandLinkButton *commandLinkButton_2 = nullptr;
    QCommandLinkButton *commandLinkButton = nullptr;
    QCommandLinkButton *m_LoadParametersButton = nullptr;
    QCommandLinkButton *m_SaveParametersButton = nullptr;
    QToolBox *toolBox = nullptr;

    // Page 0, seeding.
    QWidget *page_seed = nullptr;
    // This page has two seeding frames, this one and m_StaticSeedingFrame below, each a separate
    // QFrame.
    QFrame *m_InteractiveSeedingFrame = nullptr;
    QCheckBox *m_ParamUpdateBox = nullptr;
    // The numeric suffixes only keep names unique. The m_FaThresholdLabel family is spread over
    // pages 0 and 2, and the m_SeedsPerVoxelLabel family over pages 0, 4 and 5, so a name does not
    // tell which page a label is on.
    QLabel *m_FaThresholdLabel_4 = nullptr;
    QDoubleSpinBox *m_SeedRadiusBox = nullptr;
    QLabel *m_SeedsPerVoxelLabel_4 = nullptr;
    QSpinBox *m_NumSeedsBox = nullptr;
    QFrame *m_StaticSeedingFrame = nullptr;
    QLabel *label_6 = nullptr;
    QvornSingleNodeSelectionWidget *m_SeedImageSelectionWidget = nullptr;
    QLabel *m_SeedsPerVoxelLabel = nullptr;
    QSpinBox *m_SeedsPerVoxelBox = nullptr;
    QFrame *frame_8 = nullptr;
    QLabel *m_TrialsPerSeedLabel = nullptr;
    QSpinBox *m_TrialsPerSeedBox = nullptr;
    QLabel *m_FaThresholdLabel_2 = nullptr;
    QSpinBox *m_NumFibersBox = nullptr;
    QCheckBox *m_InteractiveBox = nullptr;

    // Page 1, ROI constraints.
    QWidget *page_constraints = nullptr;
    QLabel *label_7 = nullptr;
    // The four selection widgets of this page share one class but are separate objects, so each
    // has to be set up and read on its own.
    QvornSingleNodeSelectionWidget *m_MaskImageSelectionWidget = nullptr;
    QLabel *label_9 = nullptr;
    QvornSingleNodeSelectionWidget *m_StopImageSelectionWidget = nullptr;
    QLabel *label_11 = nullptr;
    QvornSingleNodeSelectionWidget *m_ExclusionImageSelectionWidget = nullptr;
    QLabel *label_10 = nullptr;
    QComboBox *m_EpConstraintsBox = nullptr;
    QLabel *m_TargetImageLabel = nullptr;
    QvornSingleNodeSelectionWidget *m_TargetImageSelectionWidget = nullptr;

    // Page 2, tractography parameters.
    QWidget *page_trackingparam = nullptr;
    QLabel *m_FaThresholdLabel_3 = nullptr;
    QComboBox *m_ModeBox = nullptr;
    QLabel *m_FaThresholdLabel_5 = nullptr;
    // An integer spin box and not a check box: it is read as a number.
    QSpinBox *m_SharpenOdfsBox = nullptr;
    QLabel *m_FaThresholdLabel = nullptr;
    QDoubleSpinBox *m_ScalarThresholdBox = nullptr;
    // Spelled without the underscore after the m, unlike its neighbours.
    QLabel *mFaImageLabel = nullptr;
    QvornSingleNodeSelectionWidget *m_FaImageSelectionWidget = nullptr;
    QLabel *m_OdfCutoffLabel = nullptr;
    QDoubleSpinBox *m_OdfCutoffBox = nullptr;
    QLabel *m_StepsizeLabel = nullptr;
    QDoubleSpinBox *m_StepSizeBox = nullptr;
    QLabel *m_MinTractLengthLabel = nullptr;
    QDoubleSpinBox *m_MinTractLengthBox = nullptr;
    // Declared with the m_MaxTractLengthBox that follows, although its name repeats that of the
    // minimum length label.
    QLabel *m_MinTractLengthLabel_2 = nullptr;
    QDoubleSpinBox *m_MaxTractLengthBox = nullptr;
    QLabel *m_AngularThresholdLabel = nullptr;
    // Holds whole numbers only, whereas the step size and tract length boxes are QDoubleSpinBox
    // and take fractions.
    QSpinBox *m_AngularThresholdBox = nullptr;
    QLabel *m_LoopCheckLabel = nullptr;
    QSpinBox *m_LoopCheckBox = nullptr;
    QLabel *m_fLabel = nullptr;
    QDoubleSpinBox *m_fBox = nullptr;
    QLabel *m_gLabel = nullptr;
    QDoubleSpinBox *m_gBox = nullptr;
    QLabel *m_PeakJitterLabel = nullptr;
    QDoubleSpinBox *m_PeakJitterBox = nullptr;
    QLabel *m_SecondOrderLabel = nullptr;
    QCheckBox *m_SecondOrderBox = nullptr;
    QLabel *m_FaThresholdLabel_6 = nullptr;
    QCheckBox *m_FixSeedBox = nullptr;

    // Page 3, prior.
    QWidget *page_prior = nullptr;
    QLabel *m_PriorLabel = nullptr;
    QvornSingleNodeSelectionWidget *m_PriorImageSelectionWidget = nullptr;
    QLabel *m_PriorLabel_2 = nullptr;
    QDoubleSpinBox *m_PriorWeightBox = nullptr;
    QLabel *m_PriorLabel_3 = nullptr;
    QCheckBox *m_PriorAsMaskBox = nullptr;
    QLabel *m_PriorLabel_4 = nullptr;
    QCheckBox *m_NewDirectionsFromPriorBox = nullptr;
    QLabel *m_PriorLabel_5 = nullptr;
    QFrame *frame_10 = nullptr;
    // These three are distinct from m_FlipXBox, m_FlipYBox and m_FlipZBox on page 5; changing one
    // set does not by itself change the other.
    QCheckBox *m_PriorFlipXBox = nullptr;
    QCheckBox *m_PriorFlipYBox = nullptr;
    QCheckBox *m_PriorFlipZBox = nullptr;

    // Page 4, neighborhood sampling.
    QWidget *page_neighborhood = nullptr;
    QFrame *frame_4 = nullptr;
    QLabel *m_SeedsPerVoxelLabel_2 = nullptr;
    QSpinBox *m_NumSamplesBox = nullptr;
    QLabel *m_SamplingDistanceLabel = nullptr;
    QDoubleSpinBox *m_SamplingDistanceBox = nullptr;
    QCheckBox *m_FrontalSamplesBox = nullptr;
    QCheckBox *m_StopVotesBox = nullptr;

    // Page 5, data handling.
    QWidget *page_data = nullptr;
    QFrame *frame_2 = nullptr;
    QLabel *m_SeedsPerVoxelLabel_3 = nullptr;
    QFrame *frame = nullptr;
    QCheckBox *m_FlipXBox = nullptr;
    QCheckBox *m_FlipYBox = nullptr;
    QCheckBox *m_FlipZBox = nullptr;
    QFrame *frame_3 = nullptr;
    QCheckBox *m_InterpolationBox = nullptr;
    QCheckBox *m_MaskInterpolationBox = nullptr;

    // Page 6, output.
    QWidget *page_output = nullptr;
    QCheckBox *m_ResampleFibersBox = nullptr;
    // A check box like the one above, though its name lacks the Box ending.
    QCheckBox *m_OutputProbMap = nullptr;

    /** Builds every widget on the form, sets the texts and opens page 0. */
    void setupUi(QWidget *form);
    /** Sets every text, tooltip, item and page title. */
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

#endif
