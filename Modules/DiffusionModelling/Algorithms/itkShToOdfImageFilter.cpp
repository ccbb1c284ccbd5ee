/*
 * Compiles the ODF filter for float at even orders 2 to 12, matching the header's extern
 * declarations.
 */
#include "itkShToOdfImageFilter.hxx"

namespace itk
{
  template class ShToOdfImageFilter<float, 2>;
  template class ShToOdfImageFilter<float, 4>;
  template class ShToOdfImageFilter<float, 6>;
  template class ShToOdfImageFilter<float, 8>;
  template class ShToOdfImageFilter<float, 10>;
  template class ShToOdfImageFilter<float, 12>;
} // namespace itk
