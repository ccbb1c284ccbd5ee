/*
 * Accepts a node by handing its data, cast to an image, to the property helper's test.
 */
#include "vornNodePredicateIsDWI.h"

#include "vornDataNode.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornImage.h"

#include <stdexcept>

vorn::NodePredicateIsDWI::NodePredicateIsDWI() = default;

vorn::NodePredicateIsDWI::~NodePredicateIsDWI() = default;

bool vorn::NodePredicateIsDWI::CheckNode(const DataNode *node) const
{
  if (node == nullptr)
    throw std::invalid_argument("NodePredicateIsDWI: invalid node");
  // Null data, or data that is no Image, reaches the helper as null.
  return DiffusionPropertyHelper::IsDiffusionWeightedImage(dynamic_cast<const Image *>(node->GetData()));
}
