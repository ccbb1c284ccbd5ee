/*
 * Holds data nodes in the order they were added and records which node was derived from which. Add
 * checks its input first, then stores the node and writes each relation twice, once in m_Sources
 * and once in m_Derivations; Remove takes both directions out again. GetSources and GetDerivations
 * run the same search, Collect, over one map or the other. Listeners hear of a new node after it
 * is stored, and of a removal before its relations are taken out.
 */
#include "vornStandaloneDataStorage.h"

#include "vornException.h"

#include <algorithm>
#include <set>

vorn::StandaloneDataStorage::StandaloneDataStorage() = default;

vorn::StandaloneDataStorage::~StandaloneDataStorage() = default;

void vorn::StandaloneDataStorage::Add(DataNode *node, const SetOfObjects *parents)
{
  if (node == nullptr)
    vornThrow() << "Cannot add a null node to the data storage.";
  if (this->Exists(node))
    vornThrow() << "Node '" << node->GetName() << "' is already in the data storage.";
  // Gathered before any member changes, so a bad source throws with the storage untouched. A
  // source listed twice is kept once, which keeps duplicates out of the relation lists.
  std::vector<const DataNode *> sources;
  if (parents != nullptr)
  {
    for (const auto &parent : *parents)
    {
      if (parent.IsNull())
        vornThrow() << "Cannot add node '" << node->GetName() << "' to the data storage: one of its sources is null.";
      if (!this->Exists(parent))
        vornThrow() << "Cannot add node '" << node->GetName() << "' to the data storage: its source '"
                    << parent->GetName() << "' is not in the storage.";
      if (std::find(sources.begin(), sources.end(), parent.GetPointer()) == sources.end())
        sources.push_back(parent);
    }
  }
  m_Nodes.emplace_back(node);
  for (const DataNode *source : sources)
    m_Derivations[source].push_back(node);
  // Moved only after the loop above has read the list. A node without sources gets an empty entry.
  m_Sources[node] = std::move(sources);
  this->Modified();
  this->NotifyNodeAdded(node);
}

void vorn::StandaloneDataStorage::Remove(const DataNode *node)
{
  const auto it = std::find(m_Nodes.begin(), m_Nodes.end(), node);
  if (node == nullptr || it == m_Nodes.end())
    return;
  // Keep the node alive while listeners look at it and its relations go.
  const DataNode::Pointer keep = *it;
  this->NotifyNodeRemoved(node);
  // Takes the node out of the lists its neighbours keep in the opposite map. The neighbours are
  // not joined to each other: if B was derived from A and C from B, removing B leaves C without
  // sources.
  auto unlink = [node](Relations &relations, const std::vector<const DataNode *> &others)
  {
    for (const DataNode *other : others)
    {
      auto &list = relations[other];
      list.erase(std::remove(list.begin(), list.end(), node), list.end());
    }
  };
  unlink(m_Derivations, m_Sources[node]);
  unlink(m_Sources, m_Derivations[node]);
  m_Sources.erase(node);
  m_Derivations.erase(node);
  // A listener may have changed the storage: find the node again.
  const auto at = std::find(m_Nodes.begin(), m_Nodes.end(), node);
  if (at != m_Nodes.end())
    m_Nodes.erase(at);
  this->Modified();
}

bool vorn::StandaloneDataStorage::Exists(const DataNode *node) const
{
  return node != nullptr && std::find(m_Nodes.begin(), m_Nodes.end(), node) != m_Nodes.end();
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::StandaloneDataStorage::GetAll() const
{
  SetOfObjects::Pointer all = SetOfObjects::New();
  for (const auto &node : m_Nodes)
    all->push_back(node);
  return all.GetPointer();
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::StandaloneDataStorage::Collect(const DataNode *node,
                                                                                   const Relations &relations,
                                                                                   const NodePredicateBase *condition,
                                                                                   bool onlyDirect) const
{
  std::set<const DataNode *> reached;
  std::vector<const DataNode *> pending{node};
  while (!pending.empty())
  {
    const DataNode *current = pending.back();
    pending.pop_back();
    const auto it = relations.find(current);
    if (it == relations.end())
      continue;
    // A node becomes pending only when it is first reached, so one reachable along two paths is
    // expanded once. With onlyDirect nothing is added, and the search ends after the list of the
    // start node.
    for (const DataNode *next : it->second)
      if (reached.insert(next).second && !onlyDirect)
        pending.push_back(next);
  }
  SetOfObjects::Pointer result = SetOfObjects::New();
  // Walking m_Nodes rather than the set gives storage order instead of pointer order. The
  // condition filters the result, not the search: a rejected node still leads to the nodes behind
  // it.
  for (const auto &candidate : m_Nodes)
    if (reached.count(candidate) && (condition == nullptr || condition->CheckNode(candidate)))
      result->push_back(candidate);
  return result.GetPointer();
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::StandaloneDataStorage::GetSources(
    const DataNode *node, const NodePredicateBase *condition, bool onlyDirectSources) const
{
  return this->Collect(node, m_Sources, condition, onlyDirectSources);
}

vorn::DataStorage::SetOfObjects::ConstPointer vorn::StandaloneDataStorage::GetDerivations(
    const DataNode *node, const NodePredicateBase *condition, bool onlyDirectDerivations) const
{
  return this->Collect(node, m_Derivations, condition, onlyDirectDerivations);
}
