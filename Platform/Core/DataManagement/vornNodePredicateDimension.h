#ifndef vornNodePredicateDimension_h
#define vornNodePredicateDimension_h

#include "vornNodePredicateBase.h"

namespace vorn
{
  /** Passes nodes whose data is an image of the given dimension and, when a
   *  component count is given, with that many components per pixel (channel 0). */
  class NodePredicateDimension : public NodePredicateBase
  {
  public:
    vornClassMacro(NodePredicateDimension, NodePredicateBase);
    vornNewMacro1Param(NodePredicateDimension, unsigned int);
    vornNewMacro2Param(NodePredicateDimension, unsigned int, unsigned int);

    bool CheckNode(const DataNode *node) const override;

  protected:
    explicit NodePredicateDimension(unsigned int dimension);
    NodePredicateDimension(unsigned int dimension, unsigned int pixelComponents);
    ~NodePredicateDimension() override;

  private:
    unsigned int m_Dimension;
    unsigned int m_PixelComponents; // 0: any
  };
} // namespace vorn

#endif
