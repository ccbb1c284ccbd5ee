#include "vornDataStorage.h"

vorn::DataStorage::DataStorage() = default;

vorn::DataStorage::~DataStorage() = default;

void vorn::DataStorage::Add(DataNode *node, DataNode *parent)
{
  SetOfObjects::Pointer parents = SetOfObjects::New();
  if (parent != nullptr)
    parents->push_back(parent);
  this->Add(node, parents);
}

void vorn::DataStorage::Remove(const SetOfObjects *nodes)
{
  if (nodes == nullptr)
    return;
  for (const auto &node : *nodes)
    this->Remove(node);
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::DataStorage::FilterNodes(const SetOfObjects *all,
                                                                             const NodePredicateBase *condition)
{
  SetOfObjects::Pointer result = SetOfObjects::New();
  for (const auto &node : *all)
    if (condition == nullptr || condition->CheckNode(node))
      result->push_back(node);
  return result.GetPointer();
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::DataStorage::GetSubset(const NodePredicateBase *condition) const
{
  return FilterNodes(this->GetAll(), condition);
}

vorn::DataNode *vorn::DataStorage::GetNode(const NodePredicateBase *condition) const
{
  const SetOfObjects::ConstPointer all = this->GetAll();
  for (const auto &node : *all)
    if (condition == nullptr || condition->CheckNode(node))
      return node;
  return nullptr;
}

vorn::DataNode *vorn::DataStorage::GetNamedNode(const std::string &name) const
{
  const SetOfObjects::ConstPointer all = this->GetAll();
  for (const auto &node : *all)
    if (node->GetName() == name)
      return node;
  return nullptr;
}

vorn::DataNode *vorn::DataStorage::GetNamedDerivedNode(const std::string &name,
                                                       const DataNode *sourceNode,
                                                       bool onlyDirectDerivations) const
{
  const SetOfObjects::ConstPointer derived = this->GetDerivations(sourceNode, nullptr, onlyDirectDerivations);
  for (const auto &node : *derived)
    if (node->GetName() == name)
      return node;
  return nullptr;
}
