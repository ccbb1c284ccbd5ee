/*
 * Maintains the child list of composite predicates and calls Modified only when that list really
 * changes.
 */
#include "vornNodePredicateCompositeBase.h"

#include <algorithm>

vorn::NodePredicateCompositeBase::NodePredicateCompositeBase() = default;

vorn::NodePredicateCompositeBase::~NodePredicateCompositeBase() = default;

void vorn::NodePredicateCompositeBase::AddPredicate(const NodePredicateBase *predicate)
{
  if (predicate == nullptr)
    return;
  // Duplicates are kept: adding a predicate twice stores it twice.
  m_Children.emplace_back(predicate);
  this->Modified();
}

void vorn::NodePredicateCompositeBase::RemovePredicate(const NodePredicateBase *predicate)
{
  // Children are matched by object identity, not by meaning, and one call removes every duplicate
  // of the predicate.
  const auto end = std::remove_if(
      m_Children.begin(), m_Children.end(), [predicate](const auto &child) { return child.GetPointer() == predicate; });
  if (end == m_Children.end())
    return;
  m_Children.erase(end, m_Children.end());
  this->Modified();
}
