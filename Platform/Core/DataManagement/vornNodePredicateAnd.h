#ifndef vornNodePredicateAnd_h
#define vornNodePredicateAnd_h

#include "vornNodePredicateCompositeBase.h"

namespace vorn
{
  /** Passes nodes that pass every child predicate (so every node when there is none). */
  class NodePredicateAnd : public NodePredicateCompositeBase
  {
  public:
    vornClassMacro(NodePredicateAnd, NodePredicateCompositeBase);
    itkFactorylessNewMacro(Self);
    static Pointer New(const NodePredicateBase *p1, const NodePredicateBase *p2);
    static Pointer New(const NodePredicateBase *p1, const NodePredicateBase *p2, const NodePredicateBase *p3);

    bool CheckNode(const DataNode *node) const override;

  protected:
    NodePredicateAnd();
    ~NodePredicateAnd() override;
  };
} // namespace vorn

#endif
