#ifndef vornDiffusionNoiseModel_h
#define vornDiffusionNoiseModel_h

#include <itkVariableLengthVector.h>

namespace vorn
{
  /** Adds acquisition noise to a simulated signal vector (one value per
   *  volume). A model owns its random generator and serves one thread at a
   *  time. */
  template <class ScalarType>
  class DiffusionNoiseModel
  {
  public:
    using PixelType = itk::VariableLengthVector<ScalarType>;

    DiffusionNoiseModel() = default;
    virtual ~DiffusionNoiseModel() = default;

    virtual void AddNoise(PixelType &signal) = 0;
    /** A seed >= 0 restarts the random sequence; a negative seed selects the
     *  model's default seeding. */
    virtual void SetSeed(int seed) = 0;
    virtual double GetNoiseVariance() = 0;
    /** Throws vorn::Exception for a negative or non-finite variance. */
    virtual void SetNoiseVariance(double variance) = 0;
  };
} // namespace vorn

#endif
