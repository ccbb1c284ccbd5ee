#include "QvornDataManagerView.h"

#include "QvornNodeDescriptorManager.h"
#include "QvornViewSite.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

QvornDataManagerView::QvornDataManagerView(QvornViewSite *site, QWidget *parent)
  : QWidget(parent), m_Site(site), m_Tree(new QTreeWidget(this))
{
  this->setObjectName("org.vorn.views.datamanager");
  m_Tree->setObjectName("DataManagerTree");
  m_Tree->setHeaderLabels(QStringList() << "Name" << "Kind");
  // The panel keeps its width whatever the names: the Kind column takes what
  // its texts need, the Name column the rest, long names cut in the middle
  // (whole in the tooltip).
  m_Tree->header()->setStretchLastSection(false);
  m_Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_Tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  m_Tree->setTextElideMode(Qt::ElideMiddle);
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
  // A selection made elsewhere (a view that picked its input itself) is shown.
  connect(m_Site, &QvornViewSite::SelectionChanged, this, &QvornDataManagerView::ShowSelection);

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
        const QList<QTreeWidgetItem *> children = item->takeChildren();
        if (QTreeWidgetItem *parent = item->parent())
          parent->addChildren(children);
        else
          m_Tree->addTopLevelItems(children);
        delete item;
        m_Rebuilding = false;
        this->OnSelectionChanged();
      }
    });
  this->Rebuild();
}

QvornDataManagerView::~QvornDataManagerView()
{
  vorn::DataStorage *storage = m_Site->GetDataStorage();
  storage->RemoveNodeListener(m_AddedTag);
  storage->RemoveNodeListener(m_RemovedTag);
}

QTreeWidgetItem *QvornDataManagerView::ItemFor(const vorn::DataNode *node) const
{
  for (auto it = m_Nodes.cbegin(); it != m_Nodes.cend(); ++it)
    if (it.value().GetPointer() == node)
      return it.key();
  return nullptr;
}

void QvornDataManagerView::Rebuild()
{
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
        parent = this->ItemFor(sources->ElementAt(0));
        if (parent == nullptr)
          continue;
      }
      QvornNodeDescriptor *descriptor = QvornNodeDescriptorManager::GetInstance()->GetDescriptor(node);
      auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_Tree);
      item->setText(0, QString::fromStdString(node->GetName()));
      item->setToolTip(0, item->text(0));
      item->setText(1, descriptor->GetNameOfClass());
      item->setIcon(0, descriptor->GetIcon(node));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, node->GetVisibility() ? Qt::Checked : Qt::Unchecked);
      m_Nodes.insert(item, node);
      pending.removeAt(i);
      placed = true;
      break;
    }
    if (!placed) // sources outside the tree: show the rest at the top
    {
      for (const auto &node : pending)
      {
        auto *item = new QTreeWidgetItem(m_Tree);
        item->setText(0, QString::fromStdString(node->GetName()));
        item->setToolTip(0, item->text(0));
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
}

void QvornDataManagerView::SelectNodes(const QList<vorn::DataNode::Pointer> &nodes)
{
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
  if (shown == nodes)
    return;
  m_Rebuilding = true;
  m_Tree->clearSelection();
  QTreeWidgetItem *first = nullptr;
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
  for (QTreeWidgetItem *item : m_Tree->selectedItems())
    if (m_Nodes.contains(item))
      nodes << m_Nodes.value(item);
  m_Site->SetDataManagerSelection(nodes);
}

void QvornDataManagerView::OnItemChanged(QTreeWidgetItem *item, int column)
{
  if (m_Rebuilding || column != 0 || !m_Nodes.contains(item))
    return;
  m_Nodes.value(item)->SetVisibility(item->checkState(0) == Qt::Checked);
  m_Site->RequestRenderWindowUpdate(0);
}

void QvornDataManagerView::RemoveSelectedNodes()
{
  const QList<vorn::DataNode::Pointer> nodes = m_Site->GetDataManagerSelection();
  for (const auto &node : nodes)
    m_Site->GetDataStorage()->Remove(node);
}

void QvornDataManagerView::ReinitSelectedNodes()
{
  if (m_Reinit)
    m_Reinit(m_Site->GetDataManagerSelection());
}
