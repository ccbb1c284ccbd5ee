#include "itkOrientationDistributionFunction.hxx"

namespace itk
{
  template class OrientationDistributionFunction<float, 252>;
  template class OrientationDistributionFunction<float, 20242>;
} // namespace itk

namespace
{
  // The direction tables are set while the library loads.
  [[maybe_unused]] const auto *const s_OdfDirections = itk::OrientationDistributionFunction<float, 252>::InitializeDirections();
  [[maybe_unused]] const auto *const s_DenseDirections =
    itk::OrientationDistributionFunction<float, 20242>::InitializeDirections();
} // namespace
