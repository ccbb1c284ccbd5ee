/*
 * Inverts the answer of another predicate for non-null nodes.
 */
#include "vornNodePredicateNot.h"

#include "vornException.h"

vorn::NodePredicateNot::NodePredicateNot(const NodePredicateBase *predicate) : m_Predicate(predicate)
{
  // Throwing here lets CheckNode dereference m_Predicate without a test.
  if (predicate == nullptr)
    vornThrow() << "NodePredicateNot needs a predicate to negate.";
}

vorn::NodePredicateNot::~NodePredicateNot() = default;

bool vorn::NodePredicateNot::CheckNode(const DataNode *node) const
{
  // Null is rejected first, since negating the inner predicate's refusal of null would pass it.
  return node != nullptr && !m_Predicate->CheckNode(node);
}
