#include "vornMapper.h"

#include "vornDataNode.h"

#include <itkCommand.h>

vorn::Mapper::Mapper() = default;

vorn::Mapper::~Mapper()
{
  SetDataNode(nullptr);
}

void vorn::Mapper::SetDataNode(DataNode *node)
{
  if (m_DataNode == node)
    return;
  if (m_DataNode)
    m_DataNode->RemoveObserver(m_DeleteObserver);
  m_DataNode = node;
  if (node)
  {
    // The node tells when it goes, so the mapper never points at a deleted node.
    auto command = itk::SimpleMemberCommand<Mapper>::New();
    command->SetCallbackFunction(this, &Mapper::ForgetDataNode);
    m_DeleteObserver = node->AddObserver(itk::DeleteEvent(), command);
  }
  this->Modified();
}

vorn::DataNode *vorn::Mapper::GetDataNode() const
{
  return m_DataNode;
}

void vorn::Mapper::ForgetDataNode()
{
  m_DataNode = nullptr;
}
