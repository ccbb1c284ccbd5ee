/*
 * Declares the widgets of the fiber fit form as plain pointers, which setupUi fills and
 * retranslateUi then labels.
 */
#ifndef QvornFiberFitViewControls_h
#define QvornFiberFitViewControls_h

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QLabel;
class QSpacerItem;
class QWidget;
class QvornDataStorageComboBox;

namespace Ui
{
  /** The form of the fiber fit view, built in code. */
  class QvornFiberFitViewControls
  {
  public:
    // The pointers are null until setupUi runs and do not own what they point to: Qt's parent and
    // layout ownership deletes the widgets and the spacer.
    QGridLayout *gridLayout_10 = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *label_3 = nullptr;
    QvornDataStorageComboBox *m_ImageBox = nullptr;
    QLabel *label_4 = nullptr;
    QvornDataStorageComboBox *m_TractBox = nullptr;
    QLabel *label_7 = nullptr;
    QComboBox *m_ReguTypeBox = nullptr;
    QLabel *label_2 = nullptr;
    QDoubleSpinBox *m_ReguBox = nullptr;
    QLabel *label_5 = nullptr;
    QCheckBox *m_OutliersBox = nullptr;
    QLabel *label_6 = nullptr;
    QCheckBox *m_ResidualsBox = nullptr;
    QCommandLinkButton *m_StartButton = nullptr;
    QSpacerItem *verticalSpacer = nullptr;

    // Call once per form, before any member is used.
    void setupUi(QWidget *form);
    // Can be called again to renew the texts, for instance after a language change.
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

#endif
