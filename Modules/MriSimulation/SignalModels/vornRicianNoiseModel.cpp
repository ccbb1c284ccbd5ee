/*
 * Replaces each signal value by the magnitude of that value plus two independent normal draws. The
 * draws come from one generator per model, so the noise depends on the seed and on the order of
 * AddNoise calls.
 */
#include "vornRicianNoiseModel.h"

#include "vornException.h"

#include <cmath>

namespace vorn
{
  template <class ScalarType>
  RicianNoiseModel<ScalarType>::RicianNoiseModel()
      : m_RandomGenerator(itk::Statistics::MersenneTwisterRandomVariateGenerator::New())
  {
    m_RandomGenerator->SetSeed(); // time and processor clock
  }

  template <class ScalarType>
  void RicianNoiseModel<ScalarType>::AddNoise(PixelType &signal)
  {
    for (unsigned int i = 0; i < signal.Size(); ++i)
    {
      // The second argument is a variance, not a standard deviation. At variance 0 both draws are
      // 0 and the result is |signal|.
      const double n1 = m_RandomGenerator->GetNormalVariate(0.0, m_NoiseVariance);
      const double n2 = m_RandomGenerator->GetNormalVariate(0.0, m_NoiseVariance);
      const double real = signal[i] + n1;
      signal[i] = std::sqrt(real * real + n2 * n2);
    }
  }

  template <class ScalarType>
  void RicianNoiseModel<ScalarType>::SetSeed(int seed)
  {
    if (seed >= 0)
      m_RandomGenerator->SetSeed(static_cast<unsigned int>(seed));
    else
      m_RandomGenerator->SetSeed();
  }

  template <class ScalarType>
  void RicianNoiseModel<ScalarType>::SetNoiseVariance(double variance)
  {
    // NaN needs the isfinite test because NaN < 0 is false. A refused value leaves the old
    // variance in place.
    if (!std::isfinite(variance) || variance < 0)
      vornThrow() << "Invalid noise variance " << variance << ": the variance must be 0 or positive.";
    m_NoiseVariance = variance;
  }

  template class RicianNoiseModel<double>;
} // namespace vorn
