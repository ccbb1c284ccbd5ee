/*
 * Joins child predicates by logical and; the New overloads hand their arguments to Compose, which
 * adds them in order.
 */
#include "vornNodePredicateAnd.h"

#include <algorithm>

vorn::NodePredicateAnd::NodePredicateAnd() = default;

vorn::NodePredicateAnd::~NodePredicateAnd() = default;

vorn::NodePredicateAnd::Pointer vorn::NodePredicateAnd::New(const NodePredicateBase *p1, const NodePredicateBase *p2)
{
  // AddPredicate drops null arguments, so a null p2 leaves a predicate that tests p1 alone.
  return Compose<Self>({p1, p2});
}

vorn::NodePredicateAnd::Pointer
vorn::NodePredicateAnd::New(const NodePredicateBase *p1, const NodePredicateBase *p2, const NodePredicateBase *p3)
{
  return Compose<Self>({p1, p2, p3});
}

bool vorn::NodePredicateAnd::CheckNode(const DataNode *node) const
{
  // The null test is needed here because all_of over no children is true and would pass a null
  // node.
  return node != nullptr && std::all_of(m_Children.begin(),
                                        m_Children.end(),
                                        [node](const auto &child) { return child->CheckNode(node); });
}
