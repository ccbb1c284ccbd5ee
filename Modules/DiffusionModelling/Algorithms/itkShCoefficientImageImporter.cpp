/*
 * Compiles the importer for float at the even orders 2 to 12, the definitions behind the header's
 * extern template declarations.
 */
#include "itkShCoefficientImageImporter.hxx"

namespace itk
{
  template class ShCoefficientImageImporter<float, 2>;
  template class ShCoefficientImageImporter<float, 4>;
  template class ShCoefficientImageImporter<float, 6>;
  template class ShCoefficientImageImporter<float, 8>;
  template class ShCoefficientImageImporter<float, 10>;
  template class ShCoefficientImageImporter<float, 12>;
} // namespace itk
