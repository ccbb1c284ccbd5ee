/*
 * Holds the widget and layout pointers of the registration form and declares the two methods that
 * work on it. Every pointer starts as null, so a member may be dereferenced only after it has been
 * assigned. The forward declarations are enough here because the class stores nothing but
 * pointers; code that calls into a control has to include the header of that control's class. The
 * view tests look controls up by strings equal to these member names, so renaming a member affects
 * those tests too.
 */
#ifndef QvornSimpleRegistrationViewControls_h
#define QvornSimpleRegistrationViewControls_h

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSpacerItem;
class QSpinBox;
class QWidget;
class QvornDataStorageComboBox;

namespace Ui
{
  /** The form of the simple registration view, built in code. */
  class QvornSimpleRegistrationViewControls
  {
  public:
    QGridLayout *gridLayout_2 = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QGridLayout *gridLayout_6 = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;
    QvornDataStorageComboBox *m_FixedImageBox = nullptr;
    QSpinBox *m_FixedChannelBox = nullptr;
    QLabel *label_2 = nullptr;
    QvornDataStorageComboBox *m_MovingImageBox = nullptr;
    QSpinBox *m_MovingChannelBox = nullptr;
    QFrame *frame_2 = nullptr;
    QGridLayout *gridLayout_3 = nullptr;
    QLabel *label_3 = nullptr;
    QComboBox *m_RegBox = nullptr;
    QLabel *label_4 = nullptr;
    QCheckBox *m_RegOutputBox = nullptr;
    QLabel *label_7 = nullptr;
    QCheckBox *m_ResampleBox = nullptr;
    QCommandLinkButton *m_RegistrationStartButton = nullptr;
    QFrame *frame_3 = nullptr;
    QGridLayout *gridLayout_5 = nullptr;
    QGroupBox *groupBox = nullptr;
    QGridLayout *gridLayout_4 = nullptr;
    QLabel *label_5 = nullptr;
    QvornDataStorageComboBox *m_RegObjectBox = nullptr;
    QLabel *label_6 = nullptr;
    QvornDataStorageComboBox *m_TractoBox = nullptr;
    QCommandLinkButton *m_TractoRegistrationStartButton = nullptr;
    QSpacerItem *verticalSpacer = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

#endif
