#ifndef QvornDataStorageComboBox_h
#define QvornDataStorageComboBox_h

#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornNodePredicateBase.h"

#include <QComboBox>
#include <QList>

#include <vector>

/** A combo box listing the nodes of a data storage that pass a predicate
 *  (all nodes without one), by name. It follows the storage: nodes that are
 *  added and pass appear (and are selected with autoSelectNewNodes), removed
 *  nodes disappear, renamed nodes change their text. It fills whenever the
 *  storage or the predicate is set. Long names are shown cut in the middle,
 *  whole in the tooltip; the box's width does not follow them. Usable as a
 *  promoted widget in forms. */
class QvornDataStorageComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit QvornDataStorageComboBox(QWidget *parent = nullptr, bool autoSelectNewNodes = false);
  QvornDataStorageComboBox(vorn::DataStorage *storage,
                           const vorn::NodePredicateBase *predicate,
                           QWidget *parent = nullptr,
                           bool autoSelectNewNodes = false);
  ~QvornDataStorageComboBox() override;

  void SetDataStorage(vorn::DataStorage *storage);
  vorn::DataStorage::Pointer GetDataStorage() const { return m_Storage; }
  void SetPredicate(const vorn::NodePredicateBase *predicate);
  const vorn::NodePredicateBase *GetPredicate() const { return m_Predicate; }
  void SetAutoSelectNewItems(bool autoSelect) { m_AutoSelectNewNodes = autoSelect; }
  bool GetAutoSelectNewItems() const { return m_AutoSelectNewNodes; }
  /** Entries name their node's kind too ("phantom (tensor)"): for boxes
   *  whose nodes may share a name. */
  void SetShowKinds(bool show);

  /** The node of the current entry; null for none or the empty entry. */
  virtual vorn::DataNode::Pointer GetSelectedNode() const;
  /** Selects the node's entry; a node not listed (or null) selects nothing (or the empty entry). */
  virtual void SetSelectedNode(const vorn::DataNode *node);
  /** Follows the data manager: selects the first of the nodes that is
   *  listed here; true when one was. Nodes not listed change nothing. */
  bool SelectFirstListed(const QList<vorn::DataNode::Pointer> &nodes);
  /** The node of an entry; null for the empty entry or an index out of range. */
  vorn::DataNode::Pointer GetNode(int index) const;
  /** The entry of a node, or -1. */
  int Find(const vorn::DataNode *node) const;

signals:
  void OnSelectionChanged(const vorn::DataNode *node);

protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;
  /** Adds an entry with its text as tooltip too. */
  void AddEntry(const QString &text);
  /** Entries before the nodes (the "select none" entry). */
  virtual int LeadingEntries() const { return 0; }
  /** Rebuilds the entries from the storage. */
  void Fill();
  /** Called after Fill cleared the box, before the nodes are added. */
  virtual void AddLeadingEntries() {}

private:
  struct Entry;
  void Connect();
  void Disconnect();
  void AddNode(const vorn::DataNode *node, bool mayAutoSelect);
  void RemoveNode(const vorn::DataNode *node);
  void Watch(Entry &entry);
  void Unwatch(Entry &entry);
  void Rename(const vorn::DataNode *node);
  void EmitSelection(int index);
  QString EntryText(const vorn::DataNode *node) const;

  vorn::DataStorage::Pointer m_Storage;
  vorn::NodePredicateBase::ConstPointer m_Predicate;
  bool m_AutoSelectNewNodes = false;
  bool m_ShowKinds = false;
  std::vector<Entry> m_Entries;
  unsigned long m_AddedTag = 0;
  unsigned long m_RemovedTag = 0;
};

#endif
