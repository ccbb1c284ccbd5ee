/*
 * Computes the signal of diffusion along one axis, gradient by gradient; the whole-signal overload
 * calls the indexed one.
 */
#include "vornStickModel.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  ScalarType StickModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &fiberDirection)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    const GradientType &g = this->m_GradientList[index];
    if (this->IsBaselineGradient(g))
      return 1;
    // Squaring makes the sign of the fiber direction irrelevant. At b = 1000 and the default
    // diffusivity, a parallel unit gradient gives exp(-1) = 0.37 and a perpendicular one 1.
    const double dot = g * fiberDirection;
    return std::exp(-this->m_BValue * m_Diffusivity * dot * dot);
  }

  template <class ScalarType>
  typename StickModel<ScalarType>::PixelType StickModel<ScalarType>::SimulateMeasurement(GradientType &fiberDirection)
  {
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    for (unsigned int i = 0; i < this->m_GradientList.size(); ++i)
      signal[i] = SimulateMeasurement(i, fiberDirection);
    return signal;
  }

  template class StickModel<double>;
} // namespace vorn
