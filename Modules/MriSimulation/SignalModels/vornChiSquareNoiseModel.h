#ifndef vornChiSquareNoiseModel_h
#define vornChiSquareNoiseModel_h

#include "vornDiffusionNoiseModel.h"

#include <boost/random/chi_squared_distribution.hpp>
#include <boost/random/mersenne_twister.hpp>

namespace vorn
{
  /** Zero-mean chi-square noise: each value gets X - n added, X drawn from a
   *  chi-square distribution with n = variance / 2 degrees of freedom (the
   *  added noise has the variance set). A new model starts from the engine's
   *  default seed 5489, so it gives the same sequence in every run. A variance
   *  of 0 adds nothing. */
  template <class ScalarType = double>
  class ChiSquareNoiseModel : public DiffusionNoiseModel<ScalarType>
  {
  public:
    using typename DiffusionNoiseModel<ScalarType>::PixelType;

    ChiSquareNoiseModel() = default;
    ~ChiSquareNoiseModel() override = default;

    void AddNoise(PixelType &signal) override;
    /** seed >= 0: that seed; seed < 0: the default seed 5489. */
    void SetSeed(int seed) override;
    /** 2n, the variance of the added noise. */
    double GetNoiseVariance() override;
    void SetNoiseVariance(double variance) override;

  protected:
    boost::random::mt19937 m_Engine;
    boost::random::chi_squared_distribution<double> m_Distribution;
    /** A chi-square distribution needs n > 0: variance 0 is kept here. */
    bool m_NoNoise = false;
  };

  extern template class ChiSquareNoiseModel<double>;
} // namespace vorn

#endif
