/*
 * Builds the widget tree of the field-map generator form by hand. setupUi creates the widgets from
 * the outer frame inwards, puts them in nested grid layouts and calls retranslateUi, which sets
 * the visible texts. Widgets belong to their Qt parents and so live as long as the form; the class
 * only keeps pointers to them. The helpers at the top create named labels and number boxes but
 * leave the placement in a grid to setupUi.
 */
#include "QvornFieldmapGeneratorViewControls.h"

#include "QvornDataStorageComboBox.h"

#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

namespace
{
  // Returns an empty label owned by parent; its text comes later from retranslateUi, and the
  // caller still has to add it to a grid.
  QLabel *NewLabel(QWidget *parent, const char *name)
  {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    return label;
  }

  // Sets the decimals before the limits because Qt rounds the limits to the decimals in force. The
  // value comes last, once the final range is in place, so that it is not clamped to Qt's default
  // range; 0 lies inside both ranges used below.
  QDoubleSpinBox *NewBox(QWidget *parent, const char *name, int decimals, double minimum, double maximum)
  {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(decimals);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setValue(0);
    return box;
  }
} // namespace

// Meant to run once per form: each call creates a full new set of widgets and overwrites the
// pointers, while an earlier set would stay behind as children of the form.
void Ui::QvornFieldmapGeneratorViewControls::setupUi(QWidget *form)
{
  // A name the caller has already given to the form is kept.
  if (form->objectName().isEmpty())
    form->setObjectName("QvornFieldmapGeneratorViewControls");
  form->resize(358, 536);
  // A style sheet set on the form also applies to its children, so this one covers the buttons and
  // group boxes created below.
  form->setStyleSheet(
      "QCommandLinkButton:disabled {\n  border: none;\n}\n\nQGroupBox {\n  background-color: transparent;\n}");

  gridLayout = new QGridLayout(form);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setSpacing(6);
  gridLayout->setContentsMargins(9, 9, 9, 9);
  // setSpacing sets both directions, so this call has to follow it: columns stay 6 pixels apart
  // and rows 25.
  gridLayout->setVerticalSpacing(25);

  // The reference image, the crosshair and the two actions share one frameless frame.
  frame = new QFrame(form);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Raised);
  gridLayout_2 = new QGridLayout(frame);
  gridLayout_2->setObjectName("gridLayout_2");
  gridLayout_2->setContentsMargins(0, 0, 0, 0);
  m_InputData = new QGroupBox(frame);
  m_InputData->setObjectName("m_InputData");
  gridLayout_3 = new QGridLayout(m_InputData);
  gridLayout_3->setObjectName("gridLayout_3");
  m_SelectedImageBox = new QvornDataStorageComboBox(m_InputData, false);
  m_SelectedImageBox->setObjectName("m_SelectedImageBox");
  gridLayout_3->addWidget(m_SelectedImageBox, 0, 0);
  // Spans both columns, as do the two buttons below, while the coordinate rows between them use
  // column 0 for the caption and column 1 for the value.
  gridLayout_2->addWidget(m_InputData, 0, 0, 1, 2);
  label_2 = NewLabel(frame, "label_2");
  gridLayout_2->addWidget(label_2, 1, 0);
  m_WorldPosLabel = NewLabel(frame, "m_WorldPosLabel");
  gridLayout_2->addWidget(m_WorldPosLabel, 1, 1);
  label_3 = NewLabel(frame, "label_3");
  gridLayout_2->addWidget(label_3, 2, 0);
  m_IndexLabel = NewLabel(frame, "m_IndexLabel");
  gridLayout_2->addWidget(m_IndexLabel, 2, 1);
  m_PlaceFieldSource = new QCommandLinkButton(frame);
  m_PlaceFieldSource->setObjectName("m_PlaceFieldSource");
  gridLayout_2->addWidget(m_PlaceFieldSource, 3, 0, 1, 2);
  m_GenerateFieldmap = new QCommandLinkButton(frame);
  m_GenerateFieldmap->setObjectName("m_GenerateFieldmap");
  gridLayout_2->addWidget(m_GenerateFieldmap, 4, 0, 1, 2);
  gridLayout->addWidget(frame, 0, 0);

  groupBox_2 = new QGroupBox(form);
  groupBox_2->setObjectName("groupBox_2");
  gridLayout_4 = new QGridLayout(groupBox_2);
  gridLayout_4->setObjectName("gridLayout_4");
  // Row 0 holds only the column headings and column 0 only the axis names, so cell (0, 0) stays
  // empty and the boxes start at (1, 1).
  label_10 = NewLabel(groupBox_2, "label_10");
  gridLayout_4->addWidget(label_10, 0, 1);
  label_11 = NewLabel(groupBox_2, "label_11");
  gridLayout_4->addWidget(label_11, 0, 2);
  label_7 = NewLabel(groupBox_2, "label_7");
  gridLayout_4->addWidget(label_7, 1, 0);
  label_8 = NewLabel(groupBox_2, "label_8");
  gridLayout_4->addWidget(label_8, 2, 0);
  label_9 = NewLabel(groupBox_2, "label_9");
  gridLayout_4->addWidget(label_9, 3, 0);
  // Gradients and offsets may be negative and take four decimals, so 0.0001 is the smallest
  // non-zero amount that can be entered. Qt's default tab order follows creation, so the focus
  // runs down the gradient column before it enters the offset column.
  m_xGradientBox = NewBox(groupBox_2, "m_xGradientBox", 4, -1000, 1000);
  m_yGradientBox = NewBox(groupBox_2, "m_yGradientBox", 4, -1000, 1000);
  m_zGradientBox = NewBox(groupBox_2, "m_zGradientBox", 4, -1000, 1000);
  m_xOffsetBox = NewBox(groupBox_2, "m_xOffsetBox", 4, -1000, 1000);
  m_yOffsetBox = NewBox(groupBox_2, "m_yOffsetBox", 4, -1000, 1000);
  m_zOffsetBox = NewBox(groupBox_2, "m_zOffsetBox", 4, -1000, 1000);
  gridLayout_4->addWidget(m_xGradientBox, 1, 1);
  gridLayout_4->addWidget(m_yGradientBox, 2, 1);
  gridLayout_4->addWidget(m_zGradientBox, 3, 1);
  gridLayout_4->addWidget(m_xOffsetBox, 1, 2);
  gridLayout_4->addWidget(m_yOffsetBox, 2, 2);
  gridLayout_4->addWidget(m_zOffsetBox, 3, 2);
  gridLayout->addWidget(groupBox_2, 1, 0);

  groupBox = new QGroupBox(form);
  groupBox->setObjectName("groupBox");
  gridLayout_5 = new QGridLayout(groupBox);
  gridLayout_5->setObjectName("gridLayout_5");
  label_6 = NewLabel(groupBox, "label_6");
  gridLayout_5->addWidget(label_6, 0, 0);
  m_SourceNameLabel = NewLabel(groupBox, "m_SourceNameLabel");
  gridLayout_5->addWidget(m_SourceNameLabel, 0, 1);
  label_4 = NewLabel(groupBox, "label_4");
  gridLayout_5->addWidget(label_4, 1, 0);
  // The lower limit of 0 keeps negative variances and heights from being typed, but 0 itself can
  // be entered.
  m_SourceVarianceBox = NewBox(groupBox, "m_SourceVarianceBox", 2, 0, 999999);
  gridLayout_5->addWidget(m_SourceVarianceBox, 1, 1);
  label_5 = NewLabel(groupBox, "label_5");
  gridLayout_5->addWidget(label_5, 2, 0);
  m_SourceHeightBox = NewBox(groupBox, "m_SourceHeightBox", 2, 0, 999999);
  gridLayout_5->addWidget(m_SourceHeightBox, 2, 1);
  gridLayout->addWidget(groupBox, 2, 0);

  // The only row with an expanding vertical policy of its own: it takes up spare height, so the
  // three groups above stay together at the top. The layout owns the spacer, which is not a
  // widget.
  verticalSpacer = new QSpacerItem(20, 220, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout->addItem(verticalSpacer, 3, 0);

  // Has to come after the last widget is created, since it dereferences the pointers set above.
  retranslateUi(form);
  // Connects slots of the form named on_objectName_signal to its children, which is why object
  // names are set first. Slots without that pattern, such as GenerateFieldmap, need an explicit
  // connect.
  QMetaObject::connectSlotsByName(form);
}

// Also puts the position, index and source name back to "-", so calling it on a form in use wipes
// those values until they are set again.
void Ui::QvornFieldmapGeneratorViewControls::retranslateUi(QWidget *form)
{
  // Part of the lookup key for each translation: if it changes, existing translations for these
  // texts are no longer found.
  const char *context = "QvornFieldmapGeneratorViewControls";
  auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
  form->setWindowTitle(tr("QvornTemplate"));
  m_InputData->setTitle(tr("Please Select Reference Image"));
  label_2->setText(tr("World Coordinates:"));
  m_WorldPosLabel->setText(tr("-"));
  label_3->setText(tr("Index:"));
  m_IndexLabel->setText(tr("-"));
  m_PlaceFieldSource->setText(tr("Place Field Source"));
  m_GenerateFieldmap->setText(tr("Generate Fieldmap"));
  groupBox_2->setTitle(tr("Add Gradient"));
  label_10->setText(tr("Gradient"));
  label_11->setText(tr("Offset"));
  label_7->setText(tr("x:"));
  label_8->setText(tr("y:"));
  label_9->setText(tr("z:"));
  groupBox->setTitle(tr("Edit Selected Source"));
  label_6->setText(tr("Name:"));
  m_SourceNameLabel->setText(tr("-"));
  label_4->setText(tr("Variance:"));
  label_5->setText(tr("Height:"));
}
