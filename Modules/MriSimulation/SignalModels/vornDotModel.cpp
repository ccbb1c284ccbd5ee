/*
 * Returns a signal of 1 whatever the gradient, b-value or fiber direction; only the length of the
 * gradient list shapes the result.
 */
#include "vornDotModel.h"

namespace vorn
{
  template <class ScalarType>
  ScalarType DotModel<ScalarType>::SimulateMeasurement(unsigned int, GradientType &)
  {
    return 1;
  }

  template <class ScalarType>
  typename DotModel<ScalarType>::PixelType DotModel<ScalarType>::SimulateMeasurement(GradientType &)
  {
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    signal.Fill(1);
    return signal;
  }

  template class DotModel<double>;
} // namespace vorn
