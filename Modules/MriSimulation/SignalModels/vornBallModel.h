/*
 * Declares a compartment model whose signal falls by the same amount in every direction. It adds
 * only a diffusivity to the inherited gradient list and b-value, and all three are read anew on
 * each evaluation.
 */
#ifndef vornBallModel_h
#define vornBallModel_h

#include "vornDiffusionSignalModel.h"

namespace vorn
{
  /** Free isotropic diffusion: exp(-|g|^2 b d), 1 for a baseline gradient
   *  (IsBaselineGradient). The fiber direction is ignored. */
  template <class ScalarType = double>
  class BallModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;

    BallModel() = default;
    BallModel(const BallModel &) = default;
    BallModel &operator=(const BallModel &) = default;
    ~BallModel() override = default;

    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;

    void SetDiffusivity(double diffusivity) { m_Diffusivity = diffusivity; }
    double GetDiffusivity() const { return m_Diffusivity; }

    /** mm^2/s */
    double m_Diffusivity = 0.001;
  };

  // The member templates are defined in the .cpp, so another scalar type needs its own explicit
  // instantiation there to link.
  extern template class BallModel<double>;
} // namespace vorn

#endif
