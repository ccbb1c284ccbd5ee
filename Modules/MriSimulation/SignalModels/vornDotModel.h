/*
 * Declares a compartment model with no parameter of its own: the inherited gradient list sets the
 * length of the signal vector, and the b-value is not used.
 */
#ifndef vornDotModel_h
#define vornDotModel_h

#include "vornDiffusionSignalModel.h"

namespace vorn
{
  /** A compartment without diffusion attenuation: 1 for every gradient. */
  template <class ScalarType = double>
  class DotModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;

    DotModel() = default;
    DotModel(const DotModel &) = default;
    DotModel &operator=(const DotModel &) = default;
    ~DotModel() override = default;

    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;
  };

  // Other scalar types need an explicit instantiation in the .cpp, where the members are defined.
  extern template class DotModel<double>;
} // namespace vorn

#endif
