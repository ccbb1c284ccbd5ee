/*
 * Selects nodes holding an initialised image of one dimension, optionally with a fixed number of
 * components per pixel.
 */
#include "vornNodePredicateDimension.h"

#include "vornDataNode.h"
#include "vornImage.h"

vorn::NodePredicateDimension::NodePredicateDimension(unsigned int dimension)
    : m_Dimension(dimension), m_PixelComponents(0)
{
}

vorn::NodePredicateDimension::NodePredicateDimension(unsigned int dimension, unsigned int pixelComponents)
    : m_Dimension(dimension), m_PixelComponents(pixelComponents)
{
}

vorn::NodePredicateDimension::~NodePredicateDimension() = default;

bool vorn::NodePredicateDimension::CheckNode(const DataNode *node) const
{
  if (node == nullptr)
    return false;
  // The cast gives null both for a node without data and for data of another type.
  const auto *image = dynamic_cast<const Image *>(node->GetData());
  // Without the initialised test, a predicate for dimension 0 would match an uninitialised image.
  if (image == nullptr || !image->IsInitialized() || image->GetDimension() != m_Dimension)
    return false;
  return m_PixelComponents == 0 || image->GetPixelType(0).GetNumberOfComponents() == m_PixelComponents;
}
