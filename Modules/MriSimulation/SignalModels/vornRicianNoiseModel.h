#ifndef vornRicianNoiseModel_h
#define vornRicianNoiseModel_h

#include "vornDiffusionNoiseModel.h"

#include <itkMersenneTwisterRandomVariateGenerator.h>

namespace vorn
{
  /** Rician noise: each value s becomes the magnitude |s + n1 + i n2| of the
   *  signal plus complex Gaussian noise of variance m_NoiseVariance per
   *  component. A new model is seeded from the clock. */
  template <class ScalarType = double>
  class RicianNoiseModel : public DiffusionNoiseModel<ScalarType>
  {
  public:
    using typename DiffusionNoiseModel<ScalarType>::PixelType;

    RicianNoiseModel();
    ~RicianNoiseModel() override = default;

    void AddNoise(PixelType &signal) override;
    /** seed >= 0: that seed; seed < 0: time and processor clock. */
    void SetSeed(int seed) override;
    double GetNoiseVariance() override { return m_NoiseVariance; }
    void SetNoiseVariance(double variance) override;

  protected:
    itk::Statistics::MersenneTwisterRandomVariateGenerator::Pointer m_RandomGenerator;
    double m_NoiseVariance = 0;
  };

  extern template class RicianNoiseModel<double>;
} // namespace vorn

#endif
