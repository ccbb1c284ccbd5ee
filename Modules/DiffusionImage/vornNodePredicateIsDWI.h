#ifndef vornNodePredicateIsDWI_h
#define vornNodePredicateIsDWI_h

#include "vornNodePredicateBase.h"

namespace vorn
{
  /** Passes the data nodes that hold a DWI (an image that
   *  DiffusionPropertyHelper::IsDiffusionWeightedImage accepts). */
  class NodePredicateIsDWI : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateIsDWI, NodePredicateBase);
    itkFactorylessNewMacro(Self);

    /** Throws std::invalid_argument for a null node: asking about no node is
     *  a caller's error, not a node that fails. */
    bool CheckNode(const DataNode *node) const override;

  protected:
    NodePredicateIsDWI();
    ~NodePredicateIsDWI() override;
  };
} // namespace vorn

#endif
