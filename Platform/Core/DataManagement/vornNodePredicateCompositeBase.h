#ifndef vornNodePredicateCompositeBase_h
#define vornNodePredicateCompositeBase_h

#include "vornNodePredicateBase.h"

#include <initializer_list>
#include <vector>

namespace vorn
{
  /** A predicate combining other predicates (kept alive by it). */
  class NodePredicateCompositeBase : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateCompositeBase, NodePredicateBase);

    using ChildrenContainerType = std::vector<NodePredicateBase::ConstPointer>;

    /** Null is ignored. */
    void AddPredicate(const NodePredicateBase *predicate);
    void RemovePredicate(const NodePredicateBase *predicate);
    const ChildrenContainerType &GetPredicates() const { return m_Children; }

  protected:
    /** A new predicate of type T holding the given children. */
    template <typename T>
    static typename T::Pointer Compose(std::initializer_list<const NodePredicateBase *> children)
    {
      typename T::Pointer predicate = T::New();
      for (const NodePredicateBase *child : children)
        predicate->AddPredicate(child);
      return predicate;
    }

    NodePredicateCompositeBase();
    ~NodePredicateCompositeBase() override;

    ChildrenContainerType m_Children;
  };
} // namespace vorn

#endif
