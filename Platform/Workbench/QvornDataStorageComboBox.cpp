/*
 * Keeps a combo box in step with a data storage. m_Entries holds the listed nodes in the order of
 * their items, so an item index minus LeadingEntries() is a position in m_Entries, and a change to
 * one must be made to the other. Fill rebuilds both, the storage's listeners add and remove single
 * nodes, and observers on the objects that carry a name refresh the texts. Changes of the current
 * index reach EmitSelection, which turns the index into a node for OnSelectionChanged.
 */
#include "QvornDataStorageComboBox.h"

#include "QvornElidedText.h"
#include "QvornNodeKind.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

// A listed node with the observers placed for it. Unwatch must run before an entry is dropped, as
// destroying the entry does not remove them.
struct QvornDataStorageComboBox::Entry
{
  vorn::DataNode::Pointer node;
  // What a rename changes: the node's list, the data's list, the name property.
  std::vector<std::pair<itk::Object::Pointer, unsigned long>> observers;
};

QvornDataStorageComboBox::QvornDataStorageComboBox(QWidget *parent, bool autoSelectNewNodes)
  : QComboBox(parent), m_AutoSelectNewNodes(autoSelectNewNodes)
{
  // The width a name field asks, whatever the names: they are cut to it.
  this->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  this->setMinimumContentsLength(QvornElidedText::NameFieldCharacters / 2);
  this->view()->setTextElideMode(Qt::ElideMiddle);
  connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvornDataStorageComboBox::EmitSelection);
}

QvornDataStorageComboBox::QvornDataStorageComboBox(vorn::DataStorage *storage,
                                                   const vorn::NodePredicateBase *predicate,
                                                   QWidget *parent,
                                                   bool autoSelectNewNodes)
  : QvornDataStorageComboBox(parent, autoSelectNewNodes)
{
  // Set directly, so that the box fills once, already filtered, in SetDataStorage.
  m_Predicate = predicate;
  this->SetDataStorage(storage);
}

QvornDataStorageComboBox::~QvornDataStorageComboBox()
{
  // The storage and the observed objects can outlive the box, and their callbacks hold its bare
  // pointer.
  this->Disconnect();
  for (Entry &entry : m_Entries)
    this->Unwatch(entry);
}

void QvornDataStorageComboBox::SetDataStorage(vorn::DataStorage *storage)
{
  if (storage == m_Storage.GetPointer())
    return;
  // The tags belong to the old storage, so its listeners go before m_Storage changes.
  this->Disconnect();
  m_Storage = storage;
  this->Connect();
  this->Fill();
}

void QvornDataStorageComboBox::SetPredicate(const vorn::NodePredicateBase *predicate)
{
  m_Predicate = predicate;
  this->Fill();
}

void QvornDataStorageComboBox::Connect()
{
  if (m_Storage.IsNull())
    return;
  m_AddedTag = m_Storage->AddNodeAddedListener([this](const vorn::DataNode *node) { this->AddNode(node, true); });
  m_RemovedTag = m_Storage->AddNodeRemovedListener([this](const vorn::DataNode *node) { this->RemoveNode(node); });
}

void QvornDataStorageComboBox::Disconnect()
{
  if (m_Storage.IsNull())
    return;
  m_Storage->RemoveNodeListener(m_AddedTag);
  m_Storage->RemoveNodeListener(m_RemovedTag);
}

void QvornDataStorageComboBox::Fill()
{
  const vorn::DataNode::Pointer previous = this->GetSelectedNode();
  {
    // Signals stay blocked while the index moves through half-built states; one selection goes out
    // at the end.
    const QSignalBlocker blocker(this);
    for (Entry &entry : m_Entries)
      this->Unwatch(entry);
    m_Entries.clear();
    this->clear();
    this->AddLeadingEntries();
    if (m_Storage.IsNotNull())
    {
      const vorn::DataStorage::SetOfObjects::ConstPointer all = m_Storage->GetAll();
      for (const auto &node : *all)
        this->AddNode(node, false);
    }
    const int index = this->Find(previous);
    // A node still listed stays selected, else the first entry is taken, or -1 in an empty box.
    this->setCurrentIndex(index >= 0 ? index : (this->count() > 0 ? 0 : -1));
  }
  // Sent even when the node is the same; only a box left empty that had no selected node before
  // stays silent.
  if (this->GetSelectedNode() != previous || this->currentIndex() >= 0)
    this->EmitSelection(this->currentIndex());
}

void QvornDataStorageComboBox::AddNode(const vorn::DataNode *node, bool mayAutoSelect)
{
  if (node == nullptr || this->Find(node) >= 0)
    return;
  bool passes = true;
  if (m_Predicate.IsNotNull())
  {
    try
    {
      passes = m_Predicate->CheckNode(node);
    }
    catch (...)
    {
      // A predicate that throws counts as not passed, so one such node does not stop the filling.
      passes = false;
    }
  }
  if (!passes)
    return;
  Entry entry;
  entry.node = const_cast<vorn::DataNode *>(node);
  // The entry comes before the item: adding to an empty combo box makes the item current and emits
  // at once, and GetNode must find the node then.
  m_Entries.push_back(entry);
  this->Watch(m_Entries.back());
  this->AddEntry(this->EntryText(node));
  if (mayAutoSelect && m_AutoSelectNewNodes)
    this->setCurrentIndex(this->count() - 1);
}

void QvornDataStorageComboBox::RemoveNode(const vorn::DataNode *node)
{
  const int index = this->Find(node);
  if (index < 0)
    return;
  Entry &entry = m_Entries[index - this->LeadingEntries()];
  this->Unwatch(entry);
  // With one leading entry and nodes A, B and C, B has index 2 and position 1. It leaves m_Entries
  // before its item goes, so that index 2 already means C when removeItem emits.
  m_Entries.erase(m_Entries.begin() + (index - this->LeadingEntries()));
  this->removeItem(index); // emits the new selection when it was the current entry
}

void QvornDataStorageComboBox::Watch(Entry &entry)
{
  const vorn::DataNode *node = entry.node;
  // The callback keeps the node, not the entry: entries move when m_Entries grows or shrinks.
  auto rename = [this, node](const itk::EventObject &) { this->Rename(node); };
  auto watch = [&entry, &rename](itk::Object *object)
  {
    // The name property may be missing; a null object is skipped.
    if (object != nullptr)
      entry.observers.emplace_back(object, object->AddObserver(itk::ModifiedEvent(), rename));
  };
  watch(node->GetPropertyList());
  watch(node->GetPropertyList()->GetProperty("name"));
  if (node->GetData() != nullptr)
  {
    watch(node->GetData()->GetPropertyList());
    watch(node->GetData()->GetPropertyList()->GetProperty("name"));
  }
}

void QvornDataStorageComboBox::Unwatch(Entry &entry)
{
  for (auto &observer : entry.observers)
    observer.first->RemoveObserver(observer.second);
  entry.observers.clear();
}

// The event does not say what changed, so the text is set again even when the name is the same.
void QvornDataStorageComboBox::Rename(const vorn::DataNode *node)
{
  const int index = this->Find(node);
  if (index < 0)
    return;
  this->setItemText(index, this->EntryText(node));
  this->setItemData(index, this->EntryText(node), Qt::ToolTipRole);
  // The name may now live in another property object: watch that one.
  Entry &entry = m_Entries[index - this->LeadingEntries()];
  this->Unwatch(entry);
  this->Watch(entry);
}

int QvornDataStorageComboBox::Find(const vorn::DataNode *node) const
{
  if (node == nullptr)
    return -1;
  for (std::size_t i = 0; i < m_Entries.size(); ++i)
    if (m_Entries[i].node.GetPointer() == node)
      return static_cast<int>(i) + this->LeadingEntries();
  return -1;
}

vorn::DataNode::Pointer QvornDataStorageComboBox::GetNode(int index) const
{
  // Negative for leading entries and for -1 (no current item). With one leading entry and two
  // nodes, index 0 gives -1 and index 3 gives 2, and both return null.
  const int i = index - this->LeadingEntries();
  if (i < 0 || i >= static_cast<int>(m_Entries.size()))
    return nullptr;
  return m_Entries[i].node;
}

vorn::DataNode::Pointer QvornDataStorageComboBox::GetSelectedNode() const
{
  return this->GetNode(this->currentIndex());
}

// A node not listed leaves the current entry as it is; null does so too in a box without a leading
// entry.
void QvornDataStorageComboBox::SetSelectedNode(const vorn::DataNode *node)
{
  const int index = this->Find(node);
  if (index >= 0)
    this->setCurrentIndex(index);
  else if (node == nullptr && this->LeadingEntries() > 0)
    this->setCurrentIndex(0);
}

bool QvornDataStorageComboBox::SelectFirstListed(const QList<vorn::DataNode::Pointer> &nodes)
{
  for (const vorn::DataNode::Pointer &node : nodes)
  {
    const int index = this->Find(node);
    if (index >= 0)
    {
      this->setCurrentIndex(index);
      return true;
    }
  }
  return false;
}

// Rewrites the texts in place, so the selection and the observers stay.
void QvornDataStorageComboBox::SetShowKinds(bool show)
{
  if (show == m_ShowKinds)
    return;
  m_ShowKinds = show;
  for (std::size_t i = 0; i < m_Entries.size(); ++i)
  {
    const int index = static_cast<int>(i) + this->LeadingEntries();
    this->setItemText(index, this->EntryText(m_Entries[i].node));
    this->setItemData(index, this->EntryText(m_Entries[i].node), Qt::ToolTipRole);
  }
}

QString QvornDataStorageComboBox::EntryText(const vorn::DataNode *node) const
{
  return m_ShowKinds ? QvornNodeKind::NameWithKind(node) : QString::fromStdString(node->GetName());
}

void QvornDataStorageComboBox::EmitSelection(int index)
{
  emit OnSelectionChanged(this->GetNode(index).GetPointer());
}

void QvornDataStorageComboBox::AddEntry(const QString &text)
{
  this->addItem(text);
  this->setItemData(this->count() - 1, text, Qt::ToolTipRole);
}

void QvornDataStorageComboBox::paintEvent(QPaintEvent *)
{
  // As QComboBox draws itself, with the current name cut in the middle
  // rather than at its end.
  QStylePainter painter(this);
  painter.setPen(this->palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  this->initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  QRect field = this->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  int width = field.width();
  // The room left for the text: a field of 120 pixels with a 16 pixel icon leaves 100.
  if (!option.currentIcon.isNull())
    width -= option.iconSize.width() + 4;
  option.currentText = QvornElidedText::Elide(option.currentText, this->fontMetrics(), width);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool QvornDataStorageComboBox::event(QEvent *event)
{
  // Shows the whole current text, which the box may draw cut, unless a tooltip of its own is set.
  if (event->type() == QEvent::ToolTip && this->toolTip().isEmpty() && !this->currentText().isEmpty())
  {
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), this->currentText(), this);
    return true;
  }
  return QComboBox::event(event);
}
