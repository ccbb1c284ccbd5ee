/*
 * Builds the fiber fit form in code. setupUi creates the widgets, places them in a two-column grid
 * inside a frame and stores them in the members; its last steps call retranslateUi for the texts
 * and connect slots by object name. retranslateUi reads those members, so it can only run once
 * setupUi has filled them. The widgets belong to their Qt parents, the form or the frame, and go
 * away with them.
 */
#include "QvornFiberFitViewControls.h"

#include "QvornDataStorageComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

void Ui::QvornFiberFitViewControls::setupUi(QWidget *form)
{
  // A name the caller has already given to the form is kept; only a nameless form gets this one.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornFiberFitViewControls");
  form->resize(484, 574);
  form->setStyleSheet(
      "QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}");

  gridLayout_10 = new QGridLayout(form);
  gridLayout_10->setObjectName("gridLayout_10");
  frame = new QFrame(form);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Raised);
  gridLayout_2 = new QGridLayout(frame);
  gridLayout_2->setObjectName("gridLayout_2");
  gridLayout_2->setSpacing(6);
  gridLayout_2->setContentsMargins(0, 0, 0, 0);

  // Makes the caption in column 0 of the given row; the control of that row goes to column 1. The
  // label stays empty until retranslateUi sets its text through the member that receives the
  // returned pointer.
  auto label = [this](const char *name, int row)
  {
    auto *l = new QLabel(frame);
    l->setObjectName(name);
    gridLayout_2->addWidget(l, row, 0);
    return l;
  };
  label_3 = label("label_3", 0);
  m_ImageBox = new QvornDataStorageComboBox(frame, false);
  m_ImageBox->setObjectName("m_ImageBox");
  gridLayout_2->addWidget(m_ImageBox, 0, 1);

  label_4 = label("label_4", 1);
  m_TractBox = new QvornDataStorageComboBox(frame, false);
  m_TractBox->setObjectName("m_TractBox");
  gridLayout_2->addWidget(m_TractBox, 1, 1);

  label_7 = label("label_7", 2);
  m_ReguTypeBox = new QComboBox(frame);
  m_ReguTypeBox->setObjectName("m_ReguTypeBox");
  // The five entries are created empty because setItemText in retranslateUi only changes items
  // that exist. The count has to match the array of names there.
  for (int i = 0; i < 5; ++i)
    m_ReguTypeBox->addItem(QString());
  gridLayout_2->addWidget(m_ReguTypeBox, 2, 1);

  label_2 = label("label_2", 3);
  m_ReguBox = new QDoubleSpinBox(frame);
  m_ReguBox->setObjectName("m_ReguBox");
  // The step is 0.1, but four decimals let a finer weight such as 0.0125 be typed.
  m_ReguBox->setDecimals(4);
  m_ReguBox->setMinimum(0);
  m_ReguBox->setMaximum(999999);
  m_ReguBox->setSingleStep(0.1);
  m_ReguBox->setValue(1);
  gridLayout_2->addWidget(m_ReguBox, 3, 1);

  label_5 = label("label_5", 4);
  m_OutliersBox = new QCheckBox(frame);
  m_OutliersBox->setObjectName("m_OutliersBox");
  gridLayout_2->addWidget(m_OutliersBox, 4, 1);

  label_6 = label("label_6", 5);
  m_ResidualsBox = new QCheckBox(frame);
  m_ResidualsBox->setObjectName("m_ResidualsBox");
  gridLayout_2->addWidget(m_ResidualsBox, 5, 1);

  m_StartButton = new QCommandLinkButton(frame);
  m_StartButton->setObjectName("m_StartButton");
  // Both input boxes start without a choice, so there is nothing to fit yet; enabling the button
  // is left to the code that owns the form.
  m_StartButton->setEnabled(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_StartButton->setSizePolicy(policy);
  m_StartButton->setMaximumWidth(200);
  QFont font = m_StartButton->font();
  font.setPointSize(11);
  m_StartButton->setFont(font);
  gridLayout_2->addWidget(m_StartButton, 6, 0);

  gridLayout_10->addWidget(frame, 0, 0);
  // The expanding spacer below the frame takes up spare height, so the rows stay together at the
  // top when the form grows.
  verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout_10->addItem(verticalSpacer, 1, 0);

  retranslateUi(form);
  // Matches slots by the object names of the children, so it has to come after they are created
  // and named.
  QMetaObject::connectSlotsByName(form);
}

void Ui::QvornFiberFitViewControls::retranslateUi(QWidget *form)
{
  const char *context = "QvornFiberFitViewControls";
  form->setWindowTitle(QCoreApplication::translate(context, "Form"));
  label_3->setText(QCoreApplication::translate(context, "Image:"));
  m_ImageBox->setToolTip(QString());
  label_4->setText(QCoreApplication::translate(context, "Tractogram:"));
  label_7->setText(QCoreApplication::translate(context, "Regularization:"));
  // The position in this array is the item's index in the box: 0 is "Voxel-wise Variance" and 4 is
  // "None". Reordering it changes what an index selects.
  const char *items[] = {"Voxel-wise Variance", "Variance", "Mean Squared Magnitude", "Lasso", "None"};
  for (int i = 0; i < 5; ++i)
    m_ReguTypeBox->setItemText(i, QCoreApplication::translate(context, items[i]));
  label_2->setText(QCoreApplication::translate(context, "λ:"));
  m_ReguBox->setToolTip(QCoreApplication::translate(context, "Weight for regularization."));
  label_5->setText(QCoreApplication::translate(context, "Suppress Outliers:"));
  m_OutliersBox->setText(QString());
  label_6->setText(QCoreApplication::translate(context, "Output Residuals:"));
  m_ResidualsBox->setText(QString());
  m_StartButton->setToolTip(QString());
  m_StartButton->setText(QCoreApplication::translate(context, "Start"));
}
