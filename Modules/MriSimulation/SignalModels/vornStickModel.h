/*
 * Declares a signal model whose only state of its own is a diffusivity; the gradient list and the
 * b-value come from the base class.
 */
#ifndef vornStickModel_h
#define vornStickModel_h

#include "vornDiffusionSignalModel.h"

namespace vorn
{
  /** Restricted diffusion along the fiber only: exp(-b d (g.f)^2), 1 for a
   *  baseline gradient (IsBaselineGradient). */
  template <class ScalarType = double>
  class StickModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;

    StickModel() = default;
    StickModel(const StickModel &) = default;
    StickModel &operator=(const StickModel &) = default;
    ~StickModel() override = default;

    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    // An index past the gradient list returns 0, not an error.
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;

    void SetDiffusivity(double diffusivity) { m_Diffusivity = diffusivity; }
    double GetDiffusivity() const { return m_Diffusivity; }

    /** mm^2/s */
    double m_Diffusivity = 0.001;
  };

  // The member bodies sit in the .cpp, which instantiates double alone, so a model with another
  // ScalarType would compile but not link.
  extern template class StickModel<double>;
} // namespace vorn

#endif
