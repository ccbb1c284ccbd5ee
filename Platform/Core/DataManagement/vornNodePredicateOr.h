#ifndef vornNodePredicateOr_h
#define vornNodePredicateOr_h

#include "vornNodePredicateCompositeBase.h"

namespace vorn
{
  /** Passes nodes that pass at least one child predicate (so no node when there is none). */
  class NodePredicateOr : public NodePredicateCompositeBase
  {
  public:
    vornClassMacro(NodePredicateOr, NodePredicateCompositeBase);
    itkFactorylessNewMacro(Self);
    static Pointer New(const NodePredicateBase *p1, const NodePredicateBase *p2);
    static Pointer New(const NodePredicateBase *p1, const NodePredicateBase *p2, const NodePredicateBase *p3);

    bool CheckNode(const DataNode *node) const override;

  protected:
    NodePredicateOr();
    ~NodePredicateOr() override;
  };
} // namespace vorn

#endif
