/*
 * Holds the pointers to the widgets and layouts of one form; they are null until setupUi has run,
 * and retranslateUi must not be called before that. The Qt parents and layouts own the objects, so
 * this class deletes nothing.
 */
#ifndef QvornHeadMotionCorrectionViewControls_h
#define QvornHeadMotionCorrectionViewControls_h

class QCommandLinkButton;
class QFrame;
class QGridLayout;
class QLabel;
class QSpacerItem;
class QWidget;
class QvornDataStorageComboBox;

namespace Ui
{
  /** The form of the head-motion correction view, built in code. */
  class QvornHeadMotionCorrectionViewControls
  {
  public:
    QGridLayout *gridLayout_2 = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;
    QvornDataStorageComboBox *m_ImageBox = nullptr;
    QCommandLinkButton *m_RegistrationStartButton = nullptr;
    QSpacerItem *verticalSpacer = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
  };
} // namespace Ui

#endif
