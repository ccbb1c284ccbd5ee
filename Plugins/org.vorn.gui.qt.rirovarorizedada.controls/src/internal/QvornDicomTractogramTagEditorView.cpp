/*
 * Fills a two-column table with the tags of the chosen tractogram and writes edited values back to
 * its property list. A change of tractogram, a new selection, a cell edit and a copy all end in
 * UpdateTagTable, which rebuilds the cells from the properties, so the table itself holds no state
 * worth keeping. The copy source is the image remembered from the last selection. Table signals
 * are blocked during a rebuild, which keeps programmatic changes apart from the user's edits.
 */
#include "QvornDicomTractogramTagEditorView.h"

#include "ui_QvornDicomTractogramTagEditorViewControls.h"
#include "vornFiberBundle.h"
#include "vornTNodePredicateDataType.h"
#include "vornTractogramDicomTags.h"

#include <QBrush>
#include <QHeaderView>
#include <QSignalBlocker>

const std::string QvornDicomTractogramTagEditorView::VIEW_ID = "org.vorn.views.dicomtractogramtageditor";

namespace
{
  // Gives null for a null node, for a node without data and for data of another type, so callers
  // need a single null check.
  vorn::FiberBundle *Tractogram(const vorn::DataNode *node)
  {
    return node != nullptr ? dynamic_cast<vorn::FiberBundle *>(node->GetData()) : nullptr;
  }
} // namespace

QvornDicomTractogramTagEditorView::QvornDicomTractogramTagEditorView() = default;
QvornDicomTractogramTagEditorView::~QvornDicomTractogramTagEditorView() = default;

void QvornDicomTractogramTagEditorView::SetFocus() {}

void QvornDicomTractogramTagEditorView::CreateQtPartControl(QWidget *parent)
{
  // A second call would set up the form again and connect the signals twice.
  if (m_Controls)
    return;
  m_Controls = std::make_unique<Ui::QvornDicomTractogramTagEditorViewControls>();
  m_Controls->setupUi(parent);
  m_Controls->m_TractogramBox->SetDataStorage(this->GetDataStorage());
  m_Controls->m_TractogramBox->SetPredicate(vorn::TNodePredicateDataType<vorn::FiberBundle>::New());
  m_Controls->m_TractogramBox->SetZeroEntryText("--");

  QTableWidget *table = m_Controls->m_TagTable;
  table->setColumnCount(2);
  // The row count is set only here. UpdateTagTable relies on it, since QTableWidget::setItem does
  // not add rows, so Rows must not yield more entries than DisplayKeys.
  table->setRowCount(static_cast<int>(vorn::TractogramDicomTags::DisplayKeys().size()));
  table->verticalHeader()->setVisible(false);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setHorizontalHeaderLabels({"Tag", "Value"});
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_Controls->m_CopyPropsButton->setEnabled(false);

  connect(m_Controls->m_TractogramBox,
          &QvornDataStorageComboBox::OnSelectionChanged,
          this,
          &QvornDicomTractogramTagEditorView::OnTractSelectionChanged);
  connect(m_Controls->m_CopyPropsButton, &QAbstractButton::clicked, this, &QvornDicomTractogramTagEditorView::CopyProperties);
  connect(table, &QTableWidget::itemChanged, this, &QvornDicomTractogramTagEditorView::OnItemChanged);
  UpdateTagTable();
}

void QvornDicomTractogramTagEditorView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                                           const QList<vorn::DataNode::Pointer> &nodes)
{
  // Cleared first, so a selection without an image leaves no old copy source behind. With image A,
  // a tractogram and image B selected, the loop ends on B.
  m_SelectedImage = nullptr;
  for (const vorn::DataNode::Pointer &node : nodes)
    if (node.IsNotNull())
      if (auto *image = dynamic_cast<vorn::Image *>(node->GetData()))
        m_SelectedImage = image;
  UpdateTagTable();
}

void QvornDicomTractogramTagEditorView::OnTractSelectionChanged()
{
  UpdateTagTable();
}

void QvornDicomTractogramTagEditorView::UpdateTagTable()
{
  // A selection can arrive before the form exists; the image is then already stored, and the call
  // at the end of CreateQtPartControl takes it into account.
  if (!m_Controls)
    return;
  m_Controls->m_CopyPropsButton->setEnabled(false);
  QTableWidget *table = m_Controls->m_TagTable;
  // Without the blocker, setItem would emit itemChanged, and OnItemChanged would call this method
  // again in an endless recursion.
  const QSignalBlocker blocker(table);
  vorn::FiberBundle *tractogram = Tractogram(m_Controls->m_TractogramBox->GetSelectedNode());
  const auto rows = vorn::TractogramDicomTags::Rows(tractogram != nullptr ? tractogram->GetPropertyList() : nullptr);
  for (int row = 0; row < static_cast<int>(rows.size()); ++row)
  {
    const auto &[key, value] = rows[std::size_t(row)];
    // The table takes ownership of the new item and deletes the one it replaces, so item pointers
    // obtained before a rebuild must not be used afterwards.
    table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(key)));
    auto *cell = new QTableWidgetItem(QString::fromStdString(value));
    // With no tractogram chosen there is nothing to judge, so no cell is marked.
    const std::string problem =
      tractogram != nullptr ? vorn::TractogramDicomTags::ValueRepresentationProblem(key, value) : std::string();
    if (!problem.empty())
    {
      cell->setBackground(QBrush(QColor(255, 200, 120)));
      cell->setToolTip(QString::fromStdString(problem));
    }
    table->setItem(row, 1, cell);
  }
  if (tractogram != nullptr && m_SelectedImage.IsNotNull())
    m_Controls->m_CopyPropsButton->setEnabled(true);
}

void QvornDicomTractogramTagEditorView::OnItemChanged(QTableWidgetItem *item)
{
  vorn::FiberBundle *tractogram = Tractogram(m_Controls->m_TractogramBox->GetSelectedNode());
  const auto &keys = vorn::TractogramDicomTags::DisplayKeys();
  // Only the value column is written, and the row number picks the key: an edit in row 3 sets
  // keys[3]. Rows must therefore list tags in the order of DisplayKeys.
  if (tractogram != nullptr && item != nullptr && item->tableWidget() != nullptr && item->column() == 1 &&
      item->row() >= 0 && item->row() < static_cast<int>(keys.size()))
    tractogram->GetPropertyList()->SetStringProperty(keys[std::size_t(item->row())], item->text().toStdString());
  // Runs for ignored edits too, so text typed over a tag name is replaced by the key, and a new
  // value is checked at once. The rebuild deletes item.
  UpdateTagTable();
}

void QvornDicomTractogramTagEditorView::CopyProperties()
{
  vorn::FiberBundle *tractogram = Tractogram(m_Controls->m_TractogramBox->GetSelectedNode());
  if (tractogram == nullptr || m_SelectedImage.IsNull())
    return;
  vorn::TractogramDicomTags::CopyIdentity(m_SelectedImage->GetPropertyList(), tractogram->GetPropertyList());
  // Writing to the property list does not touch the cells, so the copied values show only after
  // this rebuild.
  UpdateTagTable();
}
