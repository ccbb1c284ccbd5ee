/*
 * Declares a predicate that wraps one other predicate, given at creation, and reverses its
 * verdict.
 */
#ifndef vornNodePredicateNot_h
#define vornNodePredicateNot_h

#include "vornNodePredicateBase.h"

namespace vorn
{
  /** Passes the non-null nodes that its predicate rejects. */
  class NodePredicateNot : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateNot, NodePredicateBase);
    vornNewMacro1Param(NodePredicateNot, const NodePredicateBase *);

    bool CheckNode(const DataNode *node) const override;

  protected:
    explicit NodePredicateNot(const NodePredicateBase *predicate);
    ~NodePredicateNot() override;

  private:
    // Keeps the negated predicate alive; the constructor throws on null, so it is set in every
    // object that was constructed.
    NodePredicateBase::ConstPointer m_Predicate;
  };
} // namespace vorn

#endif
