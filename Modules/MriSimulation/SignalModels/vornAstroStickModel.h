#ifndef vornAstroStickModel_h
#define vornAstroStickModel_h

#include "vornDiffusionSignalModel.h"

namespace vorn
{
  /** Sticks in all directions (astrocytes): the mean stick signal over the 42
   *  fixed directions of the point shell, or, with randomisation, over 30 to
   *  60 fresh random sticks per evaluation. The fiber direction is ignored.
   *
   *  With randomisation an instance writes m_NumSticks and draws from its
   *  generator (shared with its copies): it serves one thread at a time. */
  template <class ScalarType = double>
  class AstroStickModel : public DiffusionSignalModel<ScalarType>
  {
  public:
    using Superclass = DiffusionSignalModel<ScalarType>;
    using typename Superclass::GradientListType;
    using typename Superclass::GradientType;
    using typename Superclass::PixelType;

    /** Seeds its generator from the clock and fills the 42 stick directions. */
    AstroStickModel();
    AstroStickModel(const AstroStickModel &) = default;
    AstroStickModel &operator=(const AstroStickModel &) = default;
    ~AstroStickModel() override = default;

    PixelType SimulateMeasurement(GradientType &fiberDirection) override;
    ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) override;

    void SetDiffusivity(double diffusivity) { m_Diffusivity = diffusivity; }
    double GetDiffusivity() const { return m_Diffusivity; }
    void SetNumSticks(unsigned int n) { m_NumSticks = n; }
    unsigned int GetNumSticks() const { return m_NumSticks; }
    void SetRandomizeSticks(bool randomize) { m_RandomizeSticks = randomize; }
    bool GetRandomizeSticks() const { return m_RandomizeSticks; }

    /** A random unit vector from three normal variates (x, y, z). */
    GradientType GetRandomDirection();

    double m_Diffusivity = 0.001;
    GradientListType m_StickDirections;
    unsigned int m_NumSticks = 42;
    bool m_RandomizeSticks = false;

  private:
    void DrawNumSticks();
    ScalarType Attenuation(const GradientType &g);
  };

  extern template class AstroStickModel<double>;
} // namespace vorn

#endif
