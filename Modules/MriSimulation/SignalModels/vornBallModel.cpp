/*
 * Computes a signal that depends on the length of a gradient but not on its direction; the vector
 * overload calls the indexed one for each gradient.
 */
#include "vornBallModel.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  ScalarType BallModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    const GradientType &g = this->m_GradientList[index];
    if (this->IsBaselineGradient(g))
      return 1;
    // With b = 1000, d = 0.001 and |g|^2 = 0.5 this is exp(-0.5) = 0.61.
    return std::exp(-g.GetSquaredNorm() * this->m_BValue * m_Diffusivity);
  }

  template <class ScalarType>
  typename BallModel<ScalarType>::PixelType BallModel<ScalarType>::SimulateMeasurement(GradientType &fiberDirection)
  {
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    for (unsigned int i = 0; i < this->m_GradientList.size(); ++i)
      signal[i] = SimulateMeasurement(i, fiberDirection);
    return signal;
  }

  template class BallModel<double>;
} // namespace vorn
