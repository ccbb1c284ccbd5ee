/*
 * Generates the code of the instance that the header declares extern.
 */
#include "itkTensorImageToOdfImageFilter.hxx"

namespace itk
{
  template class TensorImageToOdfImageFilter<float, float>;
} // namespace itk
