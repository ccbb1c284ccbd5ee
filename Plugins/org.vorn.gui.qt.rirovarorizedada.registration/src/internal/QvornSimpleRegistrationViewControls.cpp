/*
 * Builds the form of the registration view: a group for image registration above a frame for
 * tractogram registration, with a stretching spacer at the bottom. Three small helpers create
 * frames, grids and other widgets and give each its object name. setupUi assembles everything from
 * the outside in, so that each parent exists before its children, and then calls retranslateUi for
 * the texts. Both start buttons and both channel boxes begin disabled; the view enables them
 * according to the selections.
 */
#include "QvornSimpleRegistrationViewControls.h"

#include "QvornDataStorageComboBox.h"
#include "vornRegistrationFormStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QWidget>

namespace
{
  QFrame *NewFrame(QWidget *parent, const char *name)
  {
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
  }

  // Installs the grid as the layout of its parent. A margin of 0 or more applies to all four
  // sides, while a negative one keeps the default of the style: -1 leaves the outer form alone, 0
  // removes the margin of a nested frame and 6 sets that of a group box.
  QGridLayout *NewGrid(QWidget *parent, const char *name, int margin)
  {
    auto *grid = new QGridLayout(parent);
    grid->setObjectName(name);
    if (margin >= 0)
      grid->setContentsMargins(margin, margin, margin, margin);
    return grid;
  }

  // T needs a constructor that takes just the parent widget. The parent owns the result, so
  // callers keep a plain pointer.
  template <class T>
  T *NewWidget(QWidget *parent, const char *name)
  {
    auto *widget = new T(parent);
    widget->setObjectName(name);
    return widget;
  }
} // namespace

void Ui::QvornSimpleRegistrationViewControls::setupUi(QWidget *form)
{
  // A name the caller has already set is kept.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornSimpleRegistrationViewControls");
  form->resize(435, 744);
  form->setStyleSheet(vorn::RegistrationFormStyleSheet);
  gridLayout_2 = NewGrid(form, "gridLayout_2", -1);
  // Separates the image group from the tractogram frame, which are rows of this outer grid.
  gridLayout_2->setVerticalSpacing(25);

  // Image registration.
  groupBox_2 = NewWidget<QGroupBox>(form, "groupBox_2");
  gridLayout_6 = NewGrid(groupBox_2, "gridLayout_6", 6);

  frame = NewFrame(groupBox_2, "frame");
  gridLayout = NewGrid(frame, "gridLayout", 0);
  label = NewWidget<QLabel>(frame, "label");
  gridLayout->addWidget(label, 0, 0);
  m_FixedImageBox = NewWidget<QvornDataStorageComboBox>(frame, "m_FixedImageBox");
  gridLayout->addWidget(m_FixedImageBox, 0, 1);
  // The channel box sits in the same row as its image box, because it selects a volume of that
  // image.
  m_FixedChannelBox = NewWidget<QSpinBox>(frame, "m_FixedChannelBox");
  m_FixedChannelBox->setEnabled(false);
  gridLayout->addWidget(m_FixedChannelBox, 0, 2);
  label_2 = NewWidget<QLabel>(frame, "label_2");
  gridLayout->addWidget(label_2, 1, 0);
  m_MovingImageBox = NewWidget<QvornDataStorageComboBox>(frame, "m_MovingImageBox");
  gridLayout->addWidget(m_MovingImageBox, 1, 1);
  m_MovingChannelBox = NewWidget<QSpinBox>(frame, "m_MovingChannelBox");
  m_MovingChannelBox->setEnabled(false);
  gridLayout->addWidget(m_MovingChannelBox, 1, 2);
  gridLayout_6->addWidget(frame, 0, 0);

  frame_2 = NewFrame(groupBox_2, "frame_2");
  gridLayout_3 = NewGrid(frame_2, "gridLayout_3", 0);
  label_3 = NewWidget<QLabel>(frame_2, "label_3");
  gridLayout_3->addWidget(label_3, 0, 0);
  m_RegBox = NewWidget<QComboBox>(frame_2, "m_RegBox");
  // Two empty entries are enough here; retranslateUi fills in their texts by index and so needs
  // them to exist. Their order has a meaning: the view takes index 0 as rigid and any other as
  // affine.
  m_RegBox->addItem(QString());
  m_RegBox->addItem(QString());
  gridLayout_3->addWidget(m_RegBox, 0, 1);
  label_4 = NewWidget<QLabel>(frame_2, "label_4");
  gridLayout_3->addWidget(label_4, 1, 0);
  m_RegOutputBox = NewWidget<QCheckBox>(frame_2, "m_RegOutputBox");
  gridLayout_3->addWidget(m_RegOutputBox, 1, 1);
  label_7 = NewWidget<QLabel>(frame_2, "label_7");
  gridLayout_3->addWidget(label_7, 2, 0);
  m_ResampleBox = NewWidget<QCheckBox>(frame_2, "m_ResampleBox");
  gridLayout_3->addWidget(m_ResampleBox, 2, 1);
  gridLayout_6->addWidget(frame_2, 1, 0);

  m_RegistrationStartButton = NewWidget<QCommandLinkButton>(groupBox_2, "m_RegistrationStartButton");
  // Stays disabled until the view finds a selected image.
  m_RegistrationStartButton->setEnabled(false);
  gridLayout_6->addWidget(m_RegistrationStartButton, 2, 0);
  gridLayout_2->addWidget(groupBox_2, 3, 0);

  // Tractogram registration.
  frame_3 = NewFrame(form, "frame_3");
  gridLayout_5 = NewGrid(frame_3, "gridLayout_5", 0);
  groupBox = NewWidget<QGroupBox>(frame_3, "groupBox");
  gridLayout_4 = NewGrid(groupBox, "gridLayout_4", 6);
  label_5 = NewWidget<QLabel>(groupBox, "label_5");
  gridLayout_4->addWidget(label_5, 0, 0);
  m_RegObjectBox = NewWidget<QvornDataStorageComboBox>(groupBox, "m_RegObjectBox");
  gridLayout_4->addWidget(m_RegObjectBox, 0, 1);
  label_6 = NewWidget<QLabel>(groupBox, "label_6");
  gridLayout_4->addWidget(label_6, 1, 0);
  m_TractoBox = NewWidget<QvornDataStorageComboBox>(groupBox, "m_TractoBox");
  gridLayout_4->addWidget(m_TractoBox, 1, 1);
  gridLayout_5->addWidget(groupBox, 0, 0);
  m_TractoRegistrationStartButton = NewWidget<QCommandLinkButton>(frame_3, "m_TractoRegistrationStartButton");
  // Enabled by the view once both a registration object and a tractogram are selected.
  m_TractoRegistrationStartButton->setEnabled(false);
  gridLayout_5->addWidget(m_TractoRegistrationStartButton, 1, 0);
  gridLayout_2->addWidget(frame_3, 5, 0);

  // Takes up the spare height, so the two blocks above stay together at the top.
  verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout_2->addItem(verticalSpacer, 13, 0);

  // Called after the last widget has been created, as it uses the labels, boxes and buttons
  // without null checks.
  retranslateUi(form);
  // Makes rigid the initial choice.
  m_RegBox->setCurrentIndex(0);
  // Looks up the children by object name, so it has to follow the naming above.
  QMetaObject::connectSlotsByName(form);
}

void Ui::QvornSimpleRegistrationViewControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornSimpleRegistrationViewControls";
  // Binds the translation context once, so that each text below is looked up under the same one.
  auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
  form->setWindowTitle(tr("Form"));
  groupBox_2->setTitle(tr("Image Registration"));
  label->setText(tr("Fixed Image:"));
  m_FixedChannelBox->setToolTip(tr("Select dMRI volume used to calculate transformation."));
  label_2->setText(tr("Moving Image:"));
  m_MovingChannelBox->setToolTip(tr("Select dMRI volume used to calculate transformation."));
  label_3->setText(tr("Registration Type:"));
  // The indices have to match the view's reading of the box: 0 is rigid, 1 is affine. Swapping the
  // texts alone would start the other type.
  m_RegBox->setItemText(0, tr("Rigid"));
  m_RegBox->setItemText(1, tr("Affine"));
  label_4->setText(tr("Output Registration Object:"));
  // The check box carries no text of its own, since the label in the first column of its row
  // describes it; the same holds for the resample box.
  m_RegOutputBox->setText(QString());
  label_7->setText(tr("Always Resample to Target:"));
  m_ResampleBox->setText(QString());
  m_RegistrationStartButton->setToolTip(QString());
  m_RegistrationStartButton->setText(tr("Start Registration"));
  groupBox->setTitle(tr("Tractography Registration"));
  label_5->setText(tr("Registration Object:"));
  label_6->setText(tr("Tractogram:"));
  m_TractoRegistrationStartButton->setToolTip(QString());
  m_TractoRegistrationStartButton->setText(tr("Start Tractography Registration"));
}
