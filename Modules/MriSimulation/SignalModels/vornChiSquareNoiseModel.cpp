/*
 * Adds random noise with a mean of zero to a signal, using a chi-square distribution whose degrees
 * of freedom encode the variance.
 */
#include "vornChiSquareNoiseModel.h"

#include "vornException.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  void ChiSquareNoiseModel<ScalarType>::AddNoise(PixelType &signal)
  {
    if (m_NoNoise)
      return;
    const double n = m_Distribution.n();
    // The mean of the distribution is n, so subtracting it centres the noise: variance 4 gives n =
    // 2 and values above -2.
    for (unsigned int i = 0; i < signal.Size(); ++i)
      signal[i] += m_Distribution(m_Engine) - n;
  }

  template <class ScalarType>
  void ChiSquareNoiseModel<ScalarType>::SetSeed(int seed)
  {
    if (seed >= 0)
      m_Engine.seed(static_cast<boost::random::mt19937::result_type>(seed));
    else
      m_Engine.seed(); // the default seed 5489
    // Drops any state the distribution kept from earlier draws, so the sequence depends on the
    // seed alone.
    m_Distribution.reset();
  }

  template <class ScalarType>
  double ChiSquareNoiseModel<ScalarType>::GetNoiseVariance()
  {
    return m_NoNoise ? 0.0 : 2 * m_Distribution.n();
  }

  template <class ScalarType>
  void ChiSquareNoiseModel<ScalarType>::SetNoiseVariance(double variance)
  {
    if (!std::isfinite(variance) || variance < 0)
      vornThrow() << "Invalid noise variance " << variance << ": the variance must be 0 or positive.";
    // For 0 the old distribution stays in place, so the flag must be tested before its n is used.
    m_NoNoise = variance == 0;
    if (!m_NoNoise)
      m_Distribution = boost::random::chi_squared_distribution<double>(variance / 2);
  }

  template class ChiSquareNoiseModel<double>;
} // namespace vorn
