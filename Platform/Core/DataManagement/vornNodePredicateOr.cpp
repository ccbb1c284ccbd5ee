/*
 * Joins child predicates by logical or; the New overloads hand their arguments to Compose, which
 * adds them in order.
 */
#include "vornNodePredicateOr.h"

#include <algorithm>

vorn::NodePredicateOr::NodePredicateOr() = default;

vorn::NodePredicateOr::~NodePredicateOr() = default;

vorn::NodePredicateOr::Pointer vorn::NodePredicateOr::New(const NodePredicateBase *p1, const NodePredicateBase *p2)
{
  // AddPredicate drops null arguments, so with both null the result has no children and rejects
  // every node.
  return Compose<Self>({p1, p2});
}

vorn::NodePredicateOr::Pointer
vorn::NodePredicateOr::New(const NodePredicateBase *p1, const NodePredicateBase *p2, const NodePredicateBase *p3)
{
  return Compose<Self>({p1, p2, p3});
}

bool vorn::NodePredicateOr::CheckNode(const DataNode *node) const
{
  // A null node fails before any child is asked; otherwise one passing child is enough.
  return node != nullptr && std::any_of(m_Children.begin(),
                                        m_Children.end(),
                                        [node](const auto &child) { return child->CheckNode(node); });
}
