/*
 * Links a plug-in's view to the workbench through one site pointer. SetSite takes the view off its
 * old site and registers it with the new one, and the destructor takes it off again. The queries
 * forward to the site and, without one, fall back to a private storage, an empty selection, a null
 * render window part or no redraw.
 */
#include "QvornAbstractView.h"

#include "QvornViewSite.h"

#include "vornStandaloneDataStorage.h"

QvornAbstractView::QvornAbstractView() = default;

QvornAbstractView::~QvornAbstractView()
{
  if (m_Site)
    m_Site->RemoveView(this);
}

void QvornAbstractView::SetSite(QvornViewSite *site)
{
  if (m_Site == site)
    return;
  if (m_Site)
    m_Site->RemoveView(this);
  // Set before AddView, so that a site calling back into the view from there already finds the new
  // pointer.
  m_Site = site;
  if (m_Site)
    m_Site->AddView(this);
}

QvornViewSite *QvornAbstractView::GetSite() const
{
  return m_Site;
}

void QvornAbstractView::OnSelectionChanged(ambrel::SmartPointer<ambrel::IWorkbenchPart>,
                                           const QList<vorn::DataNode::Pointer> &)
{
}

void QvornAbstractView::NodeAdded(const vorn::DataNode *) {}

void QvornAbstractView::NodeRemoved(const vorn::DataNode *) {}

vorn::DataStorage::Pointer QvornAbstractView::GetDataStorage() const
{
  if (m_Site)
    return m_Site->GetDataStorage();
  // Created on the first call without a site and then kept, so that repeated calls see the same
  // nodes.
  if (m_FallbackStorage.IsNull())
    m_FallbackStorage = vorn::StandaloneDataStorage::New().GetPointer();
  return m_FallbackStorage;
}

QList<vorn::DataNode::Pointer> QvornAbstractView::GetDataManagerSelection() const
{
  return m_Site ? m_Site->GetDataManagerSelection() : QList<vorn::DataNode::Pointer>();
}

bool QvornAbstractView::IsInDataStorage(const vorn::DataNode *node) const
{
  if (m_Site)
    return m_Site->Holds(node);
  return node != nullptr && this->GetDataStorage()->Exists(node);
}

std::string QvornAbstractView::UniqueNodeName(const std::string &name) const
{
  const vorn::DataStorage::SetOfObjects::ConstPointer all = this->GetDataStorage()->GetAll();
  // A node on its way out of the storage does not block its name. With "seg" and "seg_2" held,
  // "seg" yields "seg_3".
  auto taken = [&all, this](const std::string &candidate)
  {
    for (const vorn::DataNode::Pointer &node : *all)
      if (node.IsNotNull() && node->GetName() == candidate && this->IsInDataStorage(node))
        return true;
    return false;
  };
  if (!taken(name))
    return name;
  for (unsigned int n = 2;; ++n)
  {
    const std::string candidate = name + "_" + std::to_string(n);
    if (!taken(candidate))
      return candidate;
  }
}

vorn::IRenderWindowPart *QvornAbstractView::GetRenderWindowPart(int strategies) const
{
  return m_Site ? m_Site->GetRenderWindowPart(strategies) : nullptr;
}

void QvornAbstractView::RequestRenderWindowUpdate(unsigned int requestType)
{
  if (m_Site)
    m_Site->RequestRenderWindowUpdate(requestType);
}
