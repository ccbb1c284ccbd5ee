#ifndef vornNodePredicateDataType_h
#define vornNodePredicateDataType_h

#include "vornNodePredicateBase.h"

#include <string>

namespace vorn
{
  /** Passes nodes whose data reports the given class name (GetNameOfClass). */
  class NodePredicateDataType : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateDataType, NodePredicateBase);
    vornNewMacro1Param(NodePredicateDataType, const std::string &);

    bool CheckNode(const DataNode *node) const override;

  protected:
    explicit NodePredicateDataType(const std::string &className);
    ~NodePredicateDataType() override;

  private:
    std::string m_ClassName;
  };
} // namespace vorn

#endif
