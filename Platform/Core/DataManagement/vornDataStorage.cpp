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

unsigned long vorn::DataStorage::AddNodeAddedListener(NodeListener listener)
{
  const unsigned long tag = m_NextListenerTag++;
  m_AddedListeners[tag] = std::move(listener);
  return tag;
}

unsigned long vorn::DataStorage::AddNodeRemovedListener(NodeListener listener)
{
  const unsigned long tag = m_NextListenerTag++;
  m_RemovedListeners[tag] = std::move(listener);
  return tag;
}

void vorn::DataStorage::RemoveNodeListener(unsigned long tag)
{
  m_AddedListeners.erase(tag);
  m_RemovedListeners.erase(tag);
}

void vorn::DataStorage::NotifyNodeAdded(const DataNode *node)
{
  this->Notify(m_AddedListeners, node);
}

void vorn::DataStorage::NotifyNodeRemoved(const DataNode *node)
{
  this->Notify(m_RemovedListeners, node);
}

void vorn::DataStorage::Notify(const std::map<unsigned long, NodeListener> &listeners, const DataNode *node)
{
  // A listener may add or remove listeners: call the ones present at the
  // start that are still registered when their turn comes.
  std::vector<unsigned long> tags;
  for (const auto &entry : listeners)
    tags.push_back(entry.first);
  for (const unsigned long tag : tags)
  {
    const auto it = listeners.find(tag);
    if (it == listeners.end())
      continue;
    const NodeListener listener = it->second;
    listener(node);
  }
}
