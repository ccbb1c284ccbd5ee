#ifndef QvornDataManagerView_h
#define QvornDataManagerView_h

#include "vornDataNode.h"
#include "vornDataStorage.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QvornViewSite;

/** The host's data manager: the nodes of the site's storage as a tree
 *  (derived nodes below their first source), each with its descriptor's icon
 *  and a visibility box. Its multi-selection becomes the site's selection,
 *  which every view receives. Remove takes the selected nodes out of the
 *  storage; Reinit fits the render windows to them. */
class QvornDataManagerView : public QWidget
{
  Q_OBJECT

public:
  explicit QvornDataManagerView(QvornViewSite *site, QWidget *parent = nullptr);
  ~QvornDataManagerView() override;

  /** Called by Reinit with the selected nodes. */
  void SetReinitHandler(std::function<void(const QList<vorn::DataNode::Pointer> &)> handler)
  {
    m_Reinit = std::move(handler);
  }
  QTreeWidget *GetTree() const { return m_Tree; }
  /** Selects the nodes in the tree (and so on the site). */
  void SelectNodes(const QList<vorn::DataNode::Pointer> &nodes);

public slots:
  void RemoveSelectedNodes();
  void ReinitSelectedNodes();
  void Rebuild();

private:
  void OnSelectionChanged();
  /** Highlights the site's selection without passing it on again. */
  void ShowSelection(const QList<vorn::DataNode::Pointer> &nodes);
  void OnItemChanged(QTreeWidgetItem *item, int column);
  QTreeWidgetItem *ItemFor(const vorn::DataNode *node) const;

  QvornViewSite *m_Site;
  QTreeWidget *m_Tree;
  QMap<QTreeWidgetItem *, vorn::DataNode::Pointer> m_Nodes;
  std::function<void(const QList<vorn::DataNode::Pointer> &)> m_Reinit;
  unsigned long m_AddedTag = 0;
  unsigned long m_RemovedTag = 0;
  bool m_Rebuilding = false;
};

#endif
