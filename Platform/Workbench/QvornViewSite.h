#ifndef QvornViewSite_h
#define QvornViewSite_h

#include "ambrelIWorkbenchPart.h"
#include "ambrelSmartPointer.h"
#include "vornDataNode.h"
#include "vornDataStorage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QvornAbstractView;

namespace vorn
{
  class IRenderWindowPart;
}

/** What the views of one workbench window share: the data storage, the
 *  data manager's selection and the render window part. The host and the
 *  test harness each hold one; a view is bound to it by
 *  QvornAbstractView::SetSite. The site passes storage events and
 *  selections on to its views and the lifecycle calls to those that are
 *  vorn::ILifecycleAwarePart; every call into a view runs under
 *  QvornSlotGuard, so an exception leaving a view is reported and the
 *  storage stays as it was. */
class QvornViewSite : public QObject
{
  Q_OBJECT

public:
  explicit QvornViewSite(vorn::DataStorage *storage, QObject *parent = nullptr);
  ~QvornViewSite() override;

  vorn::DataStorage::Pointer GetDataStorage() const { return m_Storage; }
  /** True when the storage holds the node and is not removing it: the
   *  storage tells of a removal before the node leaves it, and whatever
   *  runs in between (a view's handler, the data manager's new selection)
   *  must not take the node up again. */
  bool Holds(const vorn::DataNode *node) const;

  /** Sets the selection, updates the nodes' "selected" flags and passes it to every view. */
  void SetDataManagerSelection(const QList<vorn::DataNode::Pointer> &nodes,
                               ambrel::SmartPointer<ambrel::IWorkbenchPart> source = nullptr);
  QList<vorn::DataNode::Pointer> GetDataManagerSelection() const { return m_Selection; }

  /** The part (not owned) that GetRenderWindowPart returns; null for none. */
  void SetRenderWindowPart(vorn::IRenderWindowPart *part) { m_Part = part; }
  /** Called when a view asks with the OPEN strategy and no part is there. */
  void SetRenderWindowPartOpener(std::function<vorn::IRenderWindowPart *()> opener) { m_Opener = std::move(opener); }
  vorn::IRenderWindowPart *GetRenderWindowPart(int strategies) const;

  /** Forwards to the part when there is one; counted either way. */
  void RequestRenderWindowUpdate(unsigned int requestType);
  int GetRenderWindowUpdateRequests() const { return m_UpdateRequests; }

  QList<QvornAbstractView *> GetViews() const { return m_Views; }
  void AddView(QvornAbstractView *view);
  void RemoveView(QvornAbstractView *view);

  /** The nodes a view took as its input itself, where the selection held
   *  none it could use (its default-node search, a node box that keeps its
   *  node): the data manager marks them apart from the selection. A view
   *  passes the inputs it uses; those the selection holds are the user's
   *  choice and are left out. The selection itself changes only by the
   *  user's hand. An empty list clears the view's entry. */
  void SetViewInputs(QvornAbstractView *view, const QList<vorn::DataNode::Pointer> &nodes);
  /** The titles of the views that took the node as their own input, in view order. */
  QStringList GetViewsUsing(const vorn::DataNode *node) const;
  /** The title a view's own inputs are named with (the host's view name). */
  void SetViewTitle(QvornAbstractView *view, const QString &title);
  QString GetViewTitle(QvornAbstractView *view) const;

  // The lifecycle of a view, for views that want it.
  void ActivateView(QvornAbstractView *view);
  void DeactivateView(QvornAbstractView *view);
  void ShowView(QvornAbstractView *view);
  void HideView(QvornAbstractView *view);

signals:
  void SelectionChanged(const QList<vorn::DataNode::Pointer> &nodes);
  void ViewInputsChanged();

private:
  void Deliver(QvornAbstractView *view, const char *function, const std::function<void()> &call);

  vorn::DataStorage::Pointer m_Storage;
  QList<vorn::DataNode::Pointer> m_Selection;
  // Nodes whose removal was announced; kept only until they are gone.
  QList<const vorn::DataNode *> m_Leaving;
  QList<QvornAbstractView *> m_Views;
  QMap<QvornAbstractView *, QList<vorn::DataNode::Pointer>> m_ViewInputs;
  QMap<QvornAbstractView *, QString> m_ViewTitles;
  vorn::IRenderWindowPart *m_Part = nullptr;
  std::function<vorn::IRenderWindowPart *()> m_Opener;
  int m_UpdateRequests = 0;
  unsigned long m_AddedTag = 0;
  unsigned long m_RemovedTag = 0;
};

#endif
