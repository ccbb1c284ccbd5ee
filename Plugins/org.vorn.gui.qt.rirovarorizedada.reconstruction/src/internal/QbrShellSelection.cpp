/*
 * Turns a diffusion image's b-value map into check boxes and reads their state back as a reduced
 * map. The constructor puts a label and the boxes into the view's layout, and the destructor takes
 * them out. In between, GetBValueSelctionMap fetches the image's map afresh and looks shells up by
 * the text of the boxes. Without a diffusion image no widgets are made and the result is empty.
 */
#include "QbrShellSelection.h"

#include "QvornQBallReconstructionView.h"
#include "ui_QvornQBallReconstructionViewControls.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornLog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>

QbrShellSelection::QbrShellSelection(QvornQBallReconstructionView *view, vorn::DataNode *node)
  : m_ParentView(view), m_Node(node), m_NodeName(node != nullptr ? node->GetName() : std::string())
{
  m_Image = node != nullptr ? dynamic_cast<vorn::Image *>(node->GetData()) : nullptr;
  if (m_Image.IsNull())
  {
    VORN_ERROR << "QvornQBallReconstructionView::QbrShellSelection : no image selected";
    return;
  }
  if (!vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(m_Image))
  {
    VORN_ERROR << "QvornQBallReconstructionView::QbrShellSelection : selected image contains no diffusion information";
    return;
  }
  const BValueMap map = vorn::DiffusionPropertyHelper::GetBValueMap(m_Image);
  QLayout *layout = m_ParentView->GetForm()->m_QBallSelectionBox->layout();
  m_Label = new QLabel(QString::fromStdString(m_NodeName));
  m_Label->setVisible(true);
  layout->addWidget(m_Label);
  for (auto it = map.begin(); it != map.end(); ++it)
  {
    if (it == map.begin())
      continue; // the smallest b-value is taken as the b = 0 shell
    // The text doubles as the map key when the selection is read, so it must remain a plain
    // decimal number.
    auto *box = new QCheckBox(QString::number(it->first, 10));
    layout->addWidget(box);
    box->setChecked(true);
    box->setCheckable(true);
    m_CheckBoxes.push_back(box);
  }
}

QbrShellSelection::~QbrShellSelection()
{
  QLayout *layout = m_ParentView->GetForm() ? m_ParentView->GetForm()->m_QBallSelectionBox->layout() : nullptr;
  for (QCheckBox *box : m_CheckBoxes)
  {
    if (layout)
      layout->removeWidget(box);
    delete box;
  }
  m_CheckBoxes.clear();
  if (m_Label)
  {
    if (layout)
      layout->removeWidget(m_Label);
    delete m_Label;
  }
}

QbrShellSelection::BValueMap QbrShellSelection::GetBValueSelctionMap()
{
  BValueMap result;
  if (m_Image.IsNull() || !vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(m_Image))
    return result;
  const BValueMap map = vorn::DiffusionPropertyHelper::GetBValueMap(m_Image);
  // The key must be exactly 0. If the smallest b-value is 5, the result is empty even with boxes
  // checked.
  const auto zero = map.find(0);
  if (zero == map.end())
    return result;
  result[0] = zero->second;
  for (QCheckBox *box : m_CheckBoxes)
  {
    if (!box->isChecked())
      continue;
    bool ok = false;
    unsigned int b = box->text().toUInt(&ok, 10);
    if (!ok)
      b = 0; // text that does not parse, or does not fit, reads as 0
    // A checked shell that the current map lacks keeps its key, with an empty volume list.
    const auto shell = map.find(b);
    result[b] = shell != map.end() ? shell->second : std::vector<unsigned int>();
    VORN_INFO << b;
  }
  return result;
}
