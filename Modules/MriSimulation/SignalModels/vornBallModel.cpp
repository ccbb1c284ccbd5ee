#include "vornBallModel.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  ScalarType BallModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    // The ball compares the squared length (|g| > 0.01), the stick the length.
    const double squaredNorm = this->m_GradientList[index].GetSquaredNorm();
    if (squaredNorm > 0.0001)
      return std::exp(-squaredNorm * this->m_BValue * m_Diffusivity);
    return 1;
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
