#ifndef QvornDataManagerView_h
#define QvornDataManagerView_h

#include "vornDataNode.h"
#include "vornDataStorage.h"

#include <QList>
#include <QIcon>
#include <QMap>
#include <QWidget>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QvornViewSite;

/** The host's data manager: the nodes of the site's storage as a tree
 *  (derived nodes below their first source), each with its descriptor's icon
 *  and a visibility box. Its multi-selection becomes the site's selection,
 *  which every view receives; only the user changes it. A node a view took
 *  as its input itself is marked apart (italic on a pale ground, the views
 *  named in its tooltip), never selected. Remove takes the selected nodes
 *  out of the storage once the remove handler agrees; Reinit fits the
 *  render windows to them. */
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
  /** Asked by Remove with the selected nodes; they are removed when it
   *  returns true (without a handler they always are). */
  void SetRemoveHandler(std::function<bool(const QList<vorn::DataNode::Pointer> &)> handler)
  {
    m_ConfirmRemove = std::move(handler);
  }
  QTreeWidget *GetTree() const { return m_Tree; }
  /** The item data role that holds the titles of the views that took the
   *  item's node as their own input (a QStringList, empty for none). */
  static constexpr int ViewInputRole = Qt::UserRole + 1;
  /** Selects the nodes in the tree (and so on the site). */
  void SelectNodes(const QList<vorn::DataNode::Pointer> &nodes);

public slots:
  void RemoveSelectedNodes();
  void ReinitSelectedNodes();
  void Rebuild();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void OnSelectionChanged();
  /** Highlights the site's selection without passing it on again. */
  void ShowSelection(const QList<vorn::DataNode::Pointer> &nodes);
  void OnItemChanged(QTreeWidgetItem *item, int column);
  /** Marks the nodes views took as their own inputs. */
  void ShowViewInputs();
  /** Gives the Kind column the room of its longest kind (at most half the
   *  panel) and the Name column the rest, or the width the user dragged
   *  it to. */
  void FitNameColumn();
  /** The node's icon; a blank one of the same size where it has none, so
   *  that every name starts at the same place. */
  QIcon IconFor(const vorn::DataNode *node) const;
  QTreeWidgetItem *ItemFor(const vorn::DataNode *node) const;

  QvornViewSite *m_Site;
  QTreeWidget *m_Tree;
  QMap<QTreeWidgetItem *, vorn::DataNode::Pointer> m_Nodes;
  std::function<void(const QList<vorn::DataNode::Pointer> &)> m_Reinit;
  std::function<bool(const QList<vorn::DataNode::Pointer> &)> m_ConfirmRemove;
  unsigned long m_AddedTag = 0;
  unsigned long m_RemovedTag = 0;
  bool m_Rebuilding = false;
  bool m_Fitting = false;
  int m_NameWidth = -1; // the Name column's width the user chose; -1: none
};

#endif
