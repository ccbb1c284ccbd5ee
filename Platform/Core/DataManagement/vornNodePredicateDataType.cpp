/*
 * Selects nodes by the class name their data reports.
 */
#include "vornNodePredicateDataType.h"

#include "vornDataNode.h"

vorn::NodePredicateDataType::NodePredicateDataType(const std::string &className) : m_ClassName(className) {}

vorn::NodePredicateDataType::~NodePredicateDataType() = default;

bool vorn::NodePredicateDataType::CheckNode(const DataNode *node) const
{
  // The match is exact, so data of a subclass that reports its own name is rejected.
  return node != nullptr && node->GetData() != nullptr && m_ClassName == node->GetData()->GetNameOfClass();
}
