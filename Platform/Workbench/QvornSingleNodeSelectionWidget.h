#ifndef QvornSingleNodeSelectionWidget_h
#define QvornSingleNodeSelectionWidget_h

#include "vornDataNode.h"
#include "vornDataStorage.h"
#include "vornNodePredicateBase.h"

#include <QList>
#include <QWidget>

class QvornDataStorageComboBoxWithSelectNone;

/** Picks one node of the data storage that passes a predicate. With an
 *  optional selection the first entry (the empty text) selects nothing;
 *  otherwise a node is selected whenever one passes. Usable as a promoted
 *  widget in forms. */
class QvornSingleNodeSelectionWidget : public QWidget
{
  Q_OBJECT

public:
  using NodeList = QList<vorn::DataNode::Pointer>;

  explicit QvornSingleNodeSelectionWidget(QWidget *parent = nullptr);
  ~QvornSingleNodeSelectionWidget() override;

  void SetDataStorage(vorn::DataStorage *storage);
  void SetNodePredicate(const vorn::NodePredicateBase *predicate);
  /** The text of the "nothing selected" entry. */
  void SetEmptyInfo(const QString &text);
  void SetSelectionIsOptional(bool optional);
  bool GetSelectionIsOptional() const { return m_Optional; }

  vorn::DataNode::Pointer GetSelectedNode() const;
  void SetCurrentSelectedNode(const vorn::DataNode *node);
  NodeList GetSelectedNodes() const;

signals:
  /** The new selection: one node, or none. */
  void CurrentSelectionChanged(QList<vorn::DataNode::Pointer> nodes);

private:
  void OnBoxChanged(const vorn::DataNode *node);
  void EnsureSelection();

  QvornDataStorageComboBoxWithSelectNone *m_Box;
  bool m_Optional = false;
  // The node last picked because the selection was required, not by a
  // caller or the user: an optional selection drops it.
  vorn::DataNode::Pointer m_AutoNode;
};

#endif
