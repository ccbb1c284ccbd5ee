#ifndef vornTNodePredicateDataType_h
#define vornTNodePredicateDataType_h

#include "vornDataNode.h"
#include "vornNodePredicateBase.h"

namespace vorn
{
  /** Passes nodes whose data is a T or derives from T. Every instance
   *  reports the class name "TNodePredicateDataType". */
  template <typename T>
  class TNodePredicateDataType : public NodePredicateBase
  {
  public:
    vornClassMacro(TNodePredicateDataType, NodePredicateBase);
    itkFactorylessNewMacro(Self);

    bool CheckNode(const DataNode *node) const override
    {
      return node != nullptr && node->GetData() != nullptr && dynamic_cast<const T *>(node->GetData()) != nullptr;
    }

  protected:
    TNodePredicateDataType() = default;
    ~TNodePredicateDataType() override = default;
  };
} // namespace vorn

#endif
