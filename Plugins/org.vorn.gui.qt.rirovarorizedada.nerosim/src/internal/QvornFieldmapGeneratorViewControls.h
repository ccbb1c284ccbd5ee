/*
 * Holds the pointers through which the view reaches the widgets of its form. They are null until
 * setupUi has run, and retranslateUi may be called only after that.
 */
#ifndef QvornFieldmapGeneratorViewControls_h
#define QvornFieldmapGeneratorViewControls_h

// Forward declarations are enough for pointers; code that uses the widgets has to include their
// headers itself.
class QCommandLinkButton;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSpacerItem;
class QWidget;
class QvornDataStorageComboBox;

namespace Ui
{
  /** The form of the field-map generator view, built in code. */
  class QvornFieldmapGeneratorViewControls
  {
  public:
    // None of these pointers owns its object: Qt deletes the widgets and layouts together with the
    // form, and the pointers dangle from then on.
    QGridLayout *gridLayout = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QGroupBox *m_InputData = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QvornDataStorageComboBox *m_SelectedImageBox = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *m_WorldPosLabel = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *m_IndexLabel = nullptr;
    QCommandLinkButton *m_PlaceFieldSource = nullptr;
    QCommandLinkButton *m_GenerateFieldmap = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QLabel *label_10 = nullptr;
    QLabel *label_11 = nullptr;
    QLabel *label_7 = nullptr;
    QLabel *label_8 = nullptr;
    QLabel *label_9 = nullptr;
    QDoubleSpinBox *m_xGradientBox = nullptr;
    QDoubleSpinBox *m_yGradientBox = nullptr;
    QDoubleSpinBox *m_zGradientBox = nullptr;
    QDoubleSpinBox *m_xOffsetBox = nullptr;
    QDoubleSpinBox *m_yOffsetBox = nullptr;
    QDoubleSpinBox *m_zOffsetBox = nullptr;
    QGroupBox *groupBox = nullptr;
    QGridLayout *gridLayout_5 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *m_SourceNameLabel = nullptr;
    QLabel *label_4 = nullptr;
    QDoubleSpinBox *m_SourceVarianceBox = nullptr;
    QLabel *label_5 = nullptr;
    QDoubleSpinBox *m_SourceHeightBox = nullptr;
    QSpacerItem *verticalSpacer = nullptr;

    // Fills the pointers, lays out the widgets inside form and sets their texts.
    void setupUi(QWidget *form);
    // Sets the texts again, for example after a language change; the value labels fall back to
    // "-".
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

#endif
