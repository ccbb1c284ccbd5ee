/*
 * Builds the form of the head-motion correction view: a row with a label and the image box, the
 * start button below it and a stretching spacer at the bottom. setupUi creates the objects and
 * names them, then calls retranslateUi, which sets the visible texts and therefore needs the label
 * and button to exist.
 */
#include "QvornHeadMotionCorrectionViewControls.h"

#include "QvornDataStorageComboBox.h"
#include "vornRegistrationFormStyle.h"

#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

void Ui::QvornHeadMotionCorrectionViewControls::setupUi(QWidget *form)
{
  // A name the caller has already given to the form is kept.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornHeadMotionCorrectionViewControls");
  form->resize(435, 744);
  form->setStyleSheet(vorn::RegistrationFormStyleSheet);

  gridLayout_2 = new QGridLayout(form);
  gridLayout_2->setObjectName("gridLayout_2");

  frame = new QFrame(form);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Raised);
  gridLayout = new QGridLayout(frame);
  gridLayout->setObjectName("gridLayout");
  // The inner grid adds no margin of its own, so the row lines up with the button in the outer
  // grid.
  gridLayout->setContentsMargins(0, 0, 0, 0);
  label = new QLabel(frame);
  label->setObjectName("label");
  gridLayout->addWidget(label, 0, 0);
  m_ImageBox = new QvornDataStorageComboBox(frame);
  m_ImageBox->setObjectName("m_ImageBox");
  gridLayout->addWidget(m_ImageBox, 0, 1);
  gridLayout_2->addWidget(frame, 0, 0);

  m_RegistrationStartButton = new QCommandLinkButton(form);
  m_RegistrationStartButton->setObjectName("m_RegistrationStartButton");
  // Stays disabled until the view finds a selected node in the image box.
  m_RegistrationStartButton->setEnabled(false);
  gridLayout_2->addWidget(m_RegistrationStartButton, 1, 0);

  // The expanding vertical policy takes up the spare height, which keeps the row and the button at
  // the top.
  verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout_2->addItem(verticalSpacer, 10, 0);

  retranslateUi(form);
  // Matches slots of the form by object name, so it runs after the widgets have received their
  // names.
  QMetaObject::connectSlotsByName(form);
}

void Ui::QvornHeadMotionCorrectionViewControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornHeadMotionCorrectionViewControls";
  form->setWindowTitle(QCoreApplication::translate(context, "Form"));
  label->setText(QCoreApplication::translate(context, "Input Image:"));
  m_RegistrationStartButton->setToolTip(
    QCoreApplication::translate(context, "Start DWI registration/Head Motion Correction"));
  m_RegistrationStartButton->setText(QCoreApplication::translate(context, "Start Head Motion Correction"));
}
