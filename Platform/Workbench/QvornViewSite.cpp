/*
 * Connects a data storage and a selection to a set of registered views. Storage listeners and
 * SetDataManagerSelection fan out to the views through Deliver, which skips views no longer
 * registered and runs each call under QvornSlotGuard. Loops that call into views walk a copy of
 * m_Views, since a handler may add or remove views. Inputs that views took by themselves are kept
 * per view, apart from the selection, and nodes on their way out are kept from entering them.
 */
#include "QvornViewSite.h"

#include "QvornAbstractView.h"
#include "QvornSlotGuard.h"
#include "vornILifecycleAwarePart.h"
#include "vornIRenderWindowPart.h"
#include "vornWorkbenchUtil.h"

#include <string>

QvornViewSite::QvornViewSite(vorn::DataStorage *storage, QObject *parent) : QObject(parent), m_Storage(storage)
{
  // Without a storage no listener is added; the destructor makes the same test before it uses the
  // tags.
  if (m_Storage.IsNull())
    return;
  m_AddedTag = m_Storage->AddNodeAddedListener(
    [this](const vorn::DataNode *node)
    {
      // A node that was removed and is now added again counts as held once more.
      m_Leaving.removeAll(node);
      for (QvornAbstractView *view : QList<QvornAbstractView *>(m_Views))
        this->Deliver(view, "NodeAdded", [view, node]() { view->NodeAdded(node); });
    });
  m_RemovedTag = m_Storage->AddNodeRemovedListener(
    [this](const vorn::DataNode *node)
    {
      // Nodes announced before are gone by now; this one is on its way out.
      for (int i = m_Leaving.size() - 1; i >= 0; --i)
        if (!m_Storage->Exists(m_Leaving[i]))
          m_Leaving.removeAt(i);
      // Noted before any view is told, so Holds already answers false in the handlers: a view that
      // passes this node to SetViewInputs from its NodeRemoved has it filtered out.
      m_Leaving << node;
      // A removed node leaves the selection too.
      for (int i = m_Selection.size() - 1; i >= 0; --i)
        if (m_Selection[i].GetPointer() == node)
          m_Selection.removeAt(i);
      bool used = false;
      // One node can be the input of several views, so each list is searched, from the back
      // because removeAt shifts the later entries. The signal follows once, after the last list.
      for (auto it = m_ViewInputs.begin(); it != m_ViewInputs.end(); ++it)
        for (int i = it->size() - 1; i >= 0; --i)
          if ((*it)[i].GetPointer() == node)
          {
            it->removeAt(i);
            used = true;
          }
      if (used)
        emit ViewInputsChanged();
      for (QvornAbstractView *view : QList<QvornAbstractView *>(m_Views))
        this->Deliver(view, "NodeRemoved", [view, node]() { view->NodeRemoved(node); });
    });
}

QvornViewSite::~QvornViewSite()
{
  if (m_Storage.IsNotNull())
  {
    // Both listeners capture this and must be gone before the members are.
    m_Storage->RemoveNodeListener(m_AddedTag);
    m_Storage->RemoveNodeListener(m_RemovedTag);
  }
  for (QvornAbstractView *view : QList<QvornAbstractView *>(m_Views))
    view->SetSite(nullptr);
}

void QvornViewSite::Deliver(QvornAbstractView *view, const char *function, const std::function<void()> &call)
{
  // A handler called earlier in the caller's loop may have removed this view. The pointer is only
  // compared here, before anything is called on it.
  if (!m_Views.contains(view))
    return;
  // Inside a storage event the storage is changing: nodes a failing view
  // added there are left alone.
  const bool inStorageEvent = std::string(function) == "NodeAdded" || std::string(function) == "NodeRemoved";
  // A null storage turns the guard's rollback off. A view that throws in OnSelectionChanged after
  // adding two nodes loses both; one that throws in NodeAdded keeps them. The choice hangs on the
  // function name, so the names passed by the storage listeners must match these strings.
  QvornSlotGuard::Run(function,
                      view->metaObject()->className() + QString(" failed:"),
                      call,
                      inStorageEvent ? nullptr : m_Storage.GetPointer());
}

void QvornViewSite::SetDataManagerSelection(const QList<vorn::DataNode::Pointer> &nodes,
                                            ambrel::SmartPointer<ambrel::IWorkbenchPart> source)
{
  // Old flags are cleared before the new ones are set, so a node in both lists ends up selected:
  // going from A, B to B, C clears A and B, then sets B and C.
  for (const auto &node : m_Selection)
    if (node.IsNotNull())
      node->SetSelected(false);
  m_Selection = nodes;
  for (const auto &node : m_Selection)
    if (node.IsNotNull())
      node->SetSelected(true);
  for (QvornAbstractView *view : QList<QvornAbstractView *>(m_Views))
    this->Deliver(view, "OnSelectionChanged", [view, source, nodes]() { view->OnSelectionChanged(source, nodes); });
  emit SelectionChanged(m_Selection);
}

vorn::IRenderWindowPart *QvornViewSite::GetRenderWindowPart(int strategies) const
{
  // The opener's result is handed on but not stored here; while m_Part stays null, the next
  // request with OPEN runs the opener again.
  if (m_Part == nullptr && (strategies & vorn::WorkbenchUtil::OPEN) && m_Opener)
    return m_Opener();
  return m_Part;
}

void QvornViewSite::RequestRenderWindowUpdate(unsigned int requestType)
{
  ++m_UpdateRequests;
  if (m_Part != nullptr)
    m_Part->RequestUpdate(requestType);
}

void QvornViewSite::AddView(QvornAbstractView *view)
{
  if (view != nullptr && !m_Views.contains(view))
    m_Views.append(view);
}

void QvornViewSite::RemoveView(QvornAbstractView *view)
{
  m_Views.removeAll(view);
  // The maps are keyed by address, so entries left behind could be taken for those of a later view
  // at the same address.
  m_ViewTitles.remove(view);
  if (m_ViewInputs.remove(view) > 0)
    emit ViewInputsChanged();
}

bool QvornViewSite::Holds(const vorn::DataNode *node) const
{
  return node != nullptr && m_Storage.IsNotNull() && m_Storage->Exists(node) && !m_Leaving.contains(node);
}

void QvornViewSite::SetViewInputs(QvornAbstractView *view, const QList<vorn::DataNode::Pointer> &nodes)
{
  if (view == nullptr || !m_Views.contains(view))
    return;
  // Drops nulls, duplicates, selected nodes and nodes the storage does not hold. With A selected,
  // the list A, B, B, null leaves B. Without a storage Holds would refuse every node, so that test
  // is then skipped.
  QList<vorn::DataNode::Pointer> kept;
  for (const auto &node : nodes)
    if (node.IsNotNull() && !kept.contains(node) && !m_Selection.contains(node) &&
        (m_Storage.IsNull() || this->Holds(node)))
      kept << node;
  // A view without an entry compares as an empty list, so clearing it twice emits nothing. This
  // also lets a view pass its inputs repeatedly without causing updates.
  if (m_ViewInputs.value(view) == kept)
    return;
  if (kept.isEmpty())
    m_ViewInputs.remove(view);
  else
    m_ViewInputs.insert(view, kept);
  emit ViewInputsChanged();
}

QStringList QvornViewSite::GetViewsUsing(const vorn::DataNode *node) const
{
  QStringList titles;
  for (QvornAbstractView *view : m_Views)
    for (const auto &input : m_ViewInputs.value(view))
      if (input.GetPointer() == node)
      {
        titles << this->GetViewTitle(view);
        // One match is enough: a view is listed once per node.
        break;
      }
  return titles;
}

void QvornViewSite::SetViewTitle(QvornAbstractView *view, const QString &title)
{
  m_ViewTitles.insert(view, title);
}

QString QvornViewSite::GetViewTitle(QvornAbstractView *view) const
{
  const QString title = m_ViewTitles.value(view);
  // A view without a title, or with an empty one, goes by its class name; a null view without a
  // title gives an empty string.
  return title.isEmpty() && view != nullptr ? QString(view->metaObject()->className()) : title;
}

namespace
{
  vorn::ILifecycleAwarePart *Lifecycle(QvornAbstractView *view)
  {
    // Null for a view that does not implement the interface, and for a null view; the four
    // lifecycle calls below then do nothing.
    return dynamic_cast<vorn::ILifecycleAwarePart *>(view);
  }
} // namespace

void QvornViewSite::ActivateView(QvornAbstractView *view)
{
  if (auto *part = Lifecycle(view))
    this->Deliver(view, "OnPartActivated", [part]() { part->OnPartActivated(); });
}

void QvornViewSite::DeactivateView(QvornAbstractView *view)
{
  if (auto *part = Lifecycle(view))
    this->Deliver(view, "OnPartDeactivated", [part]() { part->OnPartDeactivated(); });
}

void QvornViewSite::ShowView(QvornAbstractView *view)
{
  if (auto *part = Lifecycle(view))
    this->Deliver(view, "OnPartVisible", [part]() { part->OnPartVisible(); });
}

void QvornViewSite::HideView(QvornAbstractView *view)
{
  if (auto *part = Lifecycle(view))
    this->Deliver(view, "OnPartHidden", [part]() { part->OnPartHidden(); });
}
