/*
 * Compiles the exporter for the even orders 2 to 12; order 4, for example, gives 5 * 6 / 2 = 15
 * coefficients per voxel.
 */
#include "itkShCoefficientImageExporter.hxx"

namespace itk
{
  template class ShCoefficientImageExporter<float, 2>;
  template class ShCoefficientImageExporter<float, 4>;
  template class ShCoefficientImageExporter<float, 6>;
  template class ShCoefficientImageExporter<float, 8>;
  template class ShCoefficientImageExporter<float, 10>;
  template class ShCoefficientImageExporter<float, 12>;
} // namespace itk
