#include "vornMapper.h"

#include "vornDataNode.h"

vorn::Mapper::Mapper() = default;

vorn::Mapper::~Mapper() = default;

void vorn::Mapper::SetDataNode(DataNode *node)
{
  if (m_DataNode.GetPointer() == node)
    return;
  m_DataNode = node;
  this->Modified();
}

vorn::DataNode *vorn::Mapper::GetDataNode() const
{
  return m_DataNode.GetPointer();
}
