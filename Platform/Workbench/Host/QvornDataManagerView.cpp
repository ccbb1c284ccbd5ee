/*
 * Shows the storage's nodes as a tree and keeps tree, storage and site in step. An added node
 * rebuilds the whole tree, a removed one takes out its row, and m_Nodes links rows to nodes. The
 * user's selection goes to the site through OnSelectionChanged, and one set on the site comes back
 * through ShowSelection. Changes made in code fire the tree's signals as well, so m_Rebuilding is
 * raised around them and the handlers return early; m_Fitting does the same for column widths.
 */
#include "QvornDataManagerView.h"

#include "QvornNodeDescriptorManager.h"
#include "QvornNodeKind.h"
#include "QvornViewSite.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

QvornDataManagerView::QvornDataManagerView(QvornViewSite *site, QWidget *parent)
  : QWidget(parent), m_Site(site), m_Tree(new QTreeWidget(this))
{
  this->setObjectName("org.vorn.views.datamanager");
  m_Tree->setObjectName("DataManagerTree");
  m_Tree->setHeaderLabels(QStringList() << "Name" << "Kind");
  // The panel keeps its width whatever the names: the Kind column takes
  // the room of its longest kind, the Name column the rest. Where the user
  // drags the divider, the Name column keeps that width. Texts that do not
  // fit are cut in the middle (whole in the tooltip).
  m_Tree->header()->setStretchLastSection(false);
  m_Tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  m_Tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  m_Tree->setTextElideMode(Qt::ElideMiddle);
  // FitNameColumn measures the viewport, so the viewport's resize events are the ones to watch.
  m_Tree->viewport()->installEventFilter(this);
  m_Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto *remove = new QPushButton("Remove", this);
  remove->setObjectName("RemoveButton");
  auto *reinit = new QPushButton("Reinit", this);
  reinit->setObjectName("ReinitButton");
  auto *buttons = new QHBoxLayout();
  buttons->addWidget(remove);
  buttons->addWidget(reinit);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_Tree);
  layout->addLayout(buttons);
  connect(remove, &QPushButton::clicked, this, &QvornDataManagerView::RemoveSelectedNodes);
  connect(reinit, &QPushButton::clicked, this, &QvornDataManagerView::ReinitSelectedNodes);
  connect(m_Tree, &QTreeWidget::itemSelectionChanged, this, &QvornDataManagerView::OnSelectionChanged);
  connect(m_Tree, &QTreeWidget::itemChanged, this, &QvornDataManagerView::OnItemChanged);
  connect(m_Tree->header(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size)
          {
            // Only a drag that resizes the Name column counts as the user's choice; widths set by
            // FitNameColumn arrive with m_Fitting raised.
            if (m_Fitting || section != 0)
              return;
            m_NameWidth = size;
            this->FitNameColumn();
          });
  // A selection set on the site directly (a test's, the smoke test's) is shown.
  connect(m_Site, &QvornViewSite::SelectionChanged, this, &QvornDataManagerView::ShowSelection);
  connect(m_Site, &QvornViewSite::ViewInputsChanged, this, &QvornDataManagerView::ShowViewInputs);

  // The tree is rebuilt after the storage change is complete: an added node
  // may get its relations and name right after it was added.
  vorn::DataStorage *storage = m_Site->GetDataStorage();
  m_AddedTag = storage->AddNodeAddedListener([this](const vorn::DataNode *) { this->Rebuild(); });
  m_RemovedTag = storage->AddNodeRemovedListener(
    [this](const vorn::DataNode *node)
    {
      if (QTreeWidgetItem *item = this->ItemFor(node))
      {
        m_Rebuilding = true;
        m_Nodes.remove(item);
        // Deleting an item deletes its children with it, which would leave dangling keys in
        // m_Nodes. They move up one level first, to the removed row's parent or to the top.
        const QList<QTreeWidgetItem *> children = item->takeChildren();
        if (QTreeWidgetItem *parent = item->parent())
          parent->addChildren(children);
        else
          m_Tree->addTopLevelItems(children);
        delete item;
        m_Rebuilding = false;
        // The tree's own selection signal was held back above, so the site hears of the change
        // here.
        this->OnSelectionChanged();
        this->FitNameColumn();
      }
    });
  // Shows the nodes already in the storage, for which no added event will come.
  this->Rebuild();
}

QvornDataManagerView::~QvornDataManagerView()
{
  // Both listeners capture this view, so they must be gone before it is.
  vorn::DataStorage *storage = m_Site->GetDataStorage();
  storage->RemoveNodeListener(m_AddedTag);
  storage->RemoveNodeListener(m_RemovedTag);
}

// Searches all rows, since the map is keyed by item and not by node. Null means that the node has
// no row.
QTreeWidgetItem *QvornDataManagerView::ItemFor(const vorn::DataNode *node) const
{
  for (auto it = m_Nodes.cbegin(); it != m_Nodes.cend(); ++it)
    if (it.value().GetPointer() == node)
      return it.key();
  return nullptr;
}

void QvornDataManagerView::Rebuild()
{
  // Read before the tree is cleared, so that the same nodes can be selected again on their new
  // rows.
  const QList<vorn::DataNode::Pointer> selected = m_Site->GetDataManagerSelection();
  m_Rebuilding = true;
  m_Tree->clear();
  m_Nodes.clear();
  vorn::DataStorage *storage = m_Site->GetDataStorage();
  const vorn::DataStorage::SetOfObjects::ConstPointer all = storage->GetAll();
  // Parents first: a node goes below its first source once that has an item.
  QList<vorn::DataNode::Pointer> pending;
  for (const auto &node : *all)
    pending << node;
  // Each pass places one node and starts again from the front, as the new row may be the parent an
  // earlier node waits for. With pending mask, image and mask derived from image, the first pass
  // skips mask and places image; the second puts mask below it.
  while (!pending.isEmpty())
  {
    bool placed = false;
    for (int i = 0; i < pending.size(); ++i)
    {
      const vorn::DataNode::Pointer node = pending[i];
      const vorn::DataStorage::SetOfObjects::ConstPointer sources = storage->GetSources(node);
      QTreeWidgetItem *parent = nullptr;
      if (sources->size() > 0)
      {
        // Only the first source decides the place. While it has no row, the node waits for a later
        // pass.
        parent = this->ItemFor(sources->ElementAt(0));
        if (parent == nullptr)
          continue;
      }
      auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_Tree);
      item->setText(0, QString::fromStdString(node->GetName()));
      item->setToolTip(0, item->text(0));
      item->setText(1, QvornNodeKind::Name(node));
      item->setToolTip(1, item->text(1));
      item->setIcon(0, this->IconFor(node));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, node->GetVisibility() ? Qt::Checked : Qt::Unchecked);
      m_Nodes.insert(item, node);
      pending.removeAt(i);
      placed = true;
      break;
    }
    // Without this a pass that places nothing would repeat forever, for example with nodes that
    // are each other's source.
    if (!placed) // sources outside the tree: show the rest at the top
    {
      for (const auto &node : pending)
      {
        auto *item = new QTreeWidgetItem(m_Tree);
        item->setText(0, QString::fromStdString(node->GetName()));
        item->setToolTip(0, item->text(0));
        item->setIcon(0, this->IconFor(node));
        m_Nodes.insert(item, node);
      }
      pending.clear();
    }
  }
  m_Tree->expandAll();
  for (const auto &node : selected)
    if (QTreeWidgetItem *item = this->ItemFor(node))
      item->setSelected(true);
  m_Rebuilding = false;
  // The marks come before the fitting, because italics change the text widths it measures.
  this->ShowViewInputs();
  this->FitNameColumn();
}

// Touches only rows whose list of views differs from the one stored on the item. A new row has no
// stored list, which reads as empty, so a node no view uses is skipped at once.
void QvornDataManagerView::ShowViewInputs()
{
  // The former value is put back at the end instead of false, so a caller that had raised the flag
  // keeps it raised.
  const bool rebuilding = m_Rebuilding;
  m_Rebuilding = true;
  for (auto it = m_Nodes.cbegin(); it != m_Nodes.cend(); ++it)
  {
    QTreeWidgetItem *item = it.key();
    const QStringList views = m_Site->GetViewsUsing(it.value());
    if (item->data(0, ViewInputRole).toStringList() == views)
      continue;
    item->setData(0, ViewInputRole, views);
    const QString name = QString::fromStdString(it.value()->GetName());
    QFont font = item->font(0);
    font.setItalic(!views.isEmpty());
    for (int column = 0; column < 2; ++column)
    {
      item->setFont(column, font);
      // An empty brush gives the row its normal ground back once no view uses the node.
      item->setBackground(column, views.isEmpty() ? QBrush() : QBrush(QColor(255, 236, 179)));
    }
    item->setToolTip(0, views.isEmpty() ? name
                                        : name + "\nInput of " + views.join(", ") +
                                            ": the view took it itself (not selected)");
  }
  m_Rebuilding = rebuilding;
}

void QvornDataManagerView::FitNameColumn()
{
  const int panel = m_Tree->viewport()->width();
  // There is nothing to share out before the tree has a width; the resize event calls again.
  if (panel <= 0)
    return;
  const QFontMetrics metrics(m_Tree->font());
  const int title = metrics.horizontalAdvance(m_Tree->headerItem()->text(1)) + 24;
  // The kinds are short names: the Kind column takes the room of the
  // longest (a marked row's italics included), at most half the panel.
  int kinds = title;
  for (auto it = m_Nodes.cbegin(); it != m_Nodes.cend(); ++it)
  {
    QFont font = m_Tree->font();
    font.setItalic(it.key()->font(1).italic());
    kinds = std::max(kinds, QFontMetrics(font).horizontalAdvance(it.key()->text(1)) + 16);
  }
  const int kind = std::min(kinds, panel / 2);
  // The Name column takes the rest, or the width the user dragged it to
  // while the Kind column keeps at least its title.
  int name = m_NameWidth >= 0 ? m_NameWidth : panel - kind;
  // In a panel of 300 with a title of 60 and a longest kind of 90, Name gets 210 and Kind 90. If
  // the user drags Name to 280, it is held at 300 - 60 = 240 and Kind gets 60. The wish of 280
  // stays in m_NameWidth and takes effect when the panel grows.
  name = std::max(0, std::min(name, panel - std::min(panel / 2, title)));
  // setColumnWidth emits sectionResized; without the flag the computed width would be stored as
  // the user's choice and this method called again.
  m_Fitting = true;
  m_Tree->setColumnWidth(0, name);
  m_Tree->setColumnWidth(1, std::max(0, panel - name));
  m_Fitting = false;
}

QIcon QvornDataManagerView::IconFor(const vorn::DataNode *node) const
{
  QIcon icon = QvornNodeDescriptorManager::GetInstance()->GetDescriptor(node)->GetIcon(node);
  if (!icon.isNull())
    return icon;
  // The view's icon size is invalid as long as none was set, and 16 by 16 is taken then.
  QPixmap blank(m_Tree->iconSize().isValid() ? m_Tree->iconSize() : QSize(16, 16));
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

bool QvornDataManagerView::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == m_Tree->viewport() && event->type() == QEvent::Resize)
    this->FitNameColumn();
  // The event is only observed; passing it on lets the tree handle its resize as usual.
  return QWidget::eventFilter(watched, event);
}

void QvornDataManagerView::SelectNodes(const QList<vorn::DataNode::Pointer> &nodes)
{
  // Held back while the rows change, so the site gets one report of the finished selection instead
  // of one for each row.
  m_Rebuilding = true;
  m_Tree->clearSelection();
  for (const auto &node : nodes)
    if (QTreeWidgetItem *item = this->ItemFor(node))
      item->setSelected(true);
  m_Rebuilding = false;
  this->OnSelectionChanged();
}

void QvornDataManagerView::ShowSelection(const QList<vorn::DataNode::Pointer> &nodes)
{
  if (m_Rebuilding)
    return;
  QList<vorn::DataNode::Pointer> shown;
  for (QTreeWidgetItem *item : m_Tree->selectedItems())
    if (m_Nodes.contains(item))
      shown << m_Nodes.value(item);
  // The usual case after the user's own click, when the selection returns from the site. Stopping
  // here keeps the tree from scrolling under the user.
  if (shown == nodes)
    return;
  m_Rebuilding = true;
  m_Tree->clearSelection();
  QTreeWidgetItem *first = nullptr;
  // Nodes without a row are passed over; the tree scrolls to the first one that has a row.
  for (const auto &node : nodes)
    if (QTreeWidgetItem *item = this->ItemFor(node))
    {
      item->setSelected(true);
      first = first != nullptr ? first : item;
    }
  if (first != nullptr)
    m_Tree->scrollToItem(first);
  m_Rebuilding = false;
}

void QvornDataManagerView::OnSelectionChanged()
{
  if (m_Rebuilding)
    return;
  QList<vorn::DataNode::Pointer> nodes;
  // Follows the order in which the tree returns its selected items.
  for (QTreeWidgetItem *item : m_Tree->selectedItems())
    if (m_Nodes.contains(item))
      nodes << m_Nodes.value(item);
  m_Site->SetDataManagerSelection(nodes);
}

void QvornDataManagerView::OnItemChanged(QTreeWidgetItem *item, int column)
{
  // The signal also comes for changed texts, fonts and marks. The box sits in column 0, and
  // changes made in code arrive with the flag raised.
  if (m_Rebuilding || column != 0 || !m_Nodes.contains(item))
    return;
  m_Nodes.value(item)->SetVisibility(item->checkState(0) == Qt::Checked);
  m_Site->RequestRenderWindowUpdate(0);
}

void QvornDataManagerView::RemoveSelectedNodes()
{
  // What the user selected, and nothing else: a view's own input is never
  // part of it.
  const QList<vorn::DataNode::Pointer> nodes = m_Site->GetDataManagerSelection();
  // An empty selection never reaches the handler, and a handler that returns false leaves the
  // storage untouched.
  if (nodes.isEmpty() || (m_ConfirmRemove && !m_ConfirmRemove(nodes)))
    return;
  // The local list holds its own smart pointers, so it stays whole while each removal changes the
  // tree and the site's selection. Exists is asked for each node in turn, as an earlier removal
  // may have led to a later node being taken out too.
  for (const auto &node : nodes)
    if (m_Site->GetDataStorage()->Exists(node))
      m_Site->GetDataStorage()->Remove(node);
}

void QvornDataManagerView::ReinitSelectedNodes()
{
  // Does nothing without a handler; an empty selection is passed on as an empty list.
  if (m_Reinit)
    m_Reinit(m_Site->GetDataManagerSelection());
}
