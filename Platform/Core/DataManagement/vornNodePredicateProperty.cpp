/*
 * Selects nodes by the property found under a key for a renderer, testing either its presence or
 * its equality with a reference property.
 */
#include "vornNodePredicateProperty.h"

#include "vornDataNode.h"

vorn::NodePredicateProperty::Pointer
vorn::NodePredicateProperty::New(const std::string &key, const BaseProperty *property, const BaseRenderer *renderer)
{
  Pointer predicate = new NodePredicateProperty(key, property, renderer);
  // Drops the reference the object was created with, leaving the smart pointer as sole owner.
  predicate->UnRegister();
  return predicate;
}

vorn::NodePredicateProperty::NodePredicateProperty(const std::string &key,
                                                   const BaseProperty *property,
                                                   const BaseRenderer *renderer)
    : m_Key(key), m_Property(property), m_Renderer(renderer)
{
}

vorn::NodePredicateProperty::~NodePredicateProperty() = default;

bool vorn::NodePredicateProperty::CheckNode(const DataNode *node) const
{
  if (node == nullptr)
    return false;
  const BaseProperty *property = node->GetProperty(m_Key, m_Renderer);
  if (property == nullptr)
    return false;
  // Without a reference property, presence is enough, so a bool property holding false passes too.
  // Otherwise the property objects are compared, not their addresses.
  return m_Property.IsNull() || *property == *m_Property;
}
