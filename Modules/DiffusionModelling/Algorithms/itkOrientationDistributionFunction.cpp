#include "itkOrientationDistributionFunction.hxx"

namespace itk
{
  template class OrientationDistributionFunction<float, 252>;
} // namespace itk

namespace
{
  // The direction table is set while the library loads.
  [[maybe_unused]] const auto *const s_OdfDirections = itk::OrientationDistributionFunction<float, 252>::InitializeDirections();
} // namespace
