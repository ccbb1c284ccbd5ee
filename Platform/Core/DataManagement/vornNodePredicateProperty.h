#ifndef vornNodePredicateProperty_h
#define vornNodePredicateProperty_h

#include "vornBaseProperty.h"
#include "vornNodePredicateBase.h"

#include <string>

namespace vorn
{
  class BaseRenderer;

  /** Passes nodes that have a property under the key (looked up as
   *  DataNode::GetProperty does, for the given renderer) and, when a
   *  reference property is given, whose property equals it. */
  class NodePredicateProperty : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateProperty, NodePredicateBase);
    static Pointer
    New(const std::string &key, const BaseProperty *property = nullptr, const BaseRenderer *renderer = nullptr);

    bool CheckNode(const DataNode *node) const override;

  protected:
    NodePredicateProperty(const std::string &key, const BaseProperty *property, const BaseRenderer *renderer);
    ~NodePredicateProperty() override;

  private:
    std::string m_Key;
    BaseProperty::ConstPointer m_Property;
    const BaseRenderer *m_Renderer;
  };
} // namespace vorn

#endif
