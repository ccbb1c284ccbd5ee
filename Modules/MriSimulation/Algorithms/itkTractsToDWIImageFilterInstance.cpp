/*
 * Instantiates the filter for short voxels from its included templates.
 */
#include "itkTractsToDWIImageFilter.h"

namespace itk
{
  template class TractsToDWIImageFilter<short>;
}
