#ifndef vornNodePredicateBase_h
#define vornNodePredicateBase_h

#include "vornCommon.h"

#include <itkObject.h>

namespace vorn
{
  class DataNode;

  /** A test on data nodes, for data-storage queries and node selectors. */
  class NodePredicateBase : public itk::Object
  {
  public:
    vornClassMacroItkParent(NodePredicateBase, itk::Object);

    /** Whether the node passes; a null node never does. */
    virtual bool CheckNode(const DataNode *node) const = 0;

  protected:
    NodePredicateBase();
    ~NodePredicateBase() override;
  };
} // namespace vorn

#endif
