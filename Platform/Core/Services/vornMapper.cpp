/*
 * Ties a mapper to its node by a plain pointer plus a delete observer, and decides from ITK time
 * stamps whether drawn data is out of date. AttachDataNode makes the changes of node; SetDataNode
 * adds the Modified() call.
 */
#include "vornMapper.h"

#include "vornBoolProperty.h"
#include "vornDataNode.h"
#include "vornIntProperty.h"

#include <itkCommand.h>

vorn::Mapper::Mapper() = default;

vorn::Mapper::~Mapper()
{
  // Removes the observer from a node that outlives the mapper; its command holds a plain pointer
  // to this mapper and would otherwise call a destroyed object.
  this->AttachDataNode(nullptr);
}

void vorn::Mapper::SetDataNode(DataNode *node)
{
  if (this->AttachDataNode(node))
    this->Modified();
}

bool vorn::Mapper::AttachDataNode(DataNode *node)
{
  if (m_DataNode == node)
    return false;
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
  return true;
}

vorn::DataNode *vorn::Mapper::GetDataNode() const
{
  return m_DataNode;
}

void vorn::Mapper::ForgetDataNode()
{
  // No RemoveObserver here, as the node is going away with its observers. The old tag stays but is
  // used only while m_DataNode is set.
  m_DataNode = nullptr;
}

bool vorn::Mapper::BaseLocalStorage::IsGenerateDataRequired(BaseRenderer *, Mapper *mapper, DataNode *dataNode) const
{
  if (mapper == nullptr || dataNode == nullptr)
    return true;
  // ITK time stamps come from one global counter, so they compare across objects. Generated at 40,
  // a node changed at 42 needs new data; one changed at 38 does not.
  const itk::ModifiedTimeType last = m_LastGenerateDataTime.GetMTime();
  if (last == 0 || mapper->GetMTime() > last || dataNode->GetMTime() > last)
    return true;
  // DataNode::GetMTime covers its data and all its property lists.
  return false;
}

void vorn::Mapper::SetDefaultProperties(DataNode *node, BaseRenderer *renderer, bool overwrite)
{
  if (node == nullptr)
    return;
  node->AddProperty("visible", BoolProperty::New(true), renderer, overwrite);
  node->AddProperty("layer", IntProperty::New(0), renderer, overwrite);
}
