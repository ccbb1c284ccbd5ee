/*
 * Keeps a node and its interactor pointing at each other although the interactor does not own the
 * node. SetDataNode detaches from the old node, watches the new one for deletion and displaces its
 * previous interactor. Detach and NodeDeleted both clear the raw pointer, so the destructor never
 * reaches for a node that is gone.
 */
#include "vornDataInteractor.h"

#include "vornDataNode.h"

#include <itkCommand.h>

vorn::DataInteractor::DataInteractor() = default;

vorn::DataInteractor::~DataInteractor()
{
  if (m_DataNode)
    m_DataNode->RemoveObserver(m_DeleteObserver);
}

void vorn::DataInteractor::SetDataNode(DataNode *node)
{
  // Unbinding may release the last reference to this interactor.
  Pointer self = this;
  DataNode::Pointer keepNode = node;
  if (node != m_DataNode)
    this->Detach();
  if (node)
  {
    if (node != m_DataNode)
    {
      m_DataNode = node;
      auto command = itk::SimpleMemberCommand<DataInteractor>::New();
      command->SetCallbackFunction(this, &DataInteractor::NodeDeleted);
      m_DeleteObserver = node->AddObserver(itk::DeleteEvent(), command);
    }
    auto *previous = dynamic_cast<DataInteractor *>(node->GetDataInteractor());
    // Must come before the node stores this interactor, which may release the previous one.
    if (previous && previous != this)
      previous->SetDataNode(nullptr);
    node->SetDataInteractor(this);
  }
  this->DataNodeChanged();
  this->Modified();
}

void vorn::DataInteractor::Detach()
{
  DataNode *node = m_DataNode;
  if (!node)
    return;
  node->RemoveObserver(m_DeleteObserver);
  m_DataNode = nullptr;
  // The node may already hold another interactor, which must stay.
  if (node->GetDataInteractor() == this)
    node->SetDataInteractor(nullptr);
}

void vorn::DataInteractor::NodeDeleted()
{
  m_DataNode = nullptr;
}

int vorn::DataInteractor::GetLayer() const
{
  int layer = 0;
  if (m_DataNode)
    m_DataNode->GetIntProperty("layer", layer);
  return layer;
}

void vorn::DataInteractor::DataNodeChanged() {}
