/*
 * Averages the attenuation of many thin sticks to get a signal without a preferred direction. Both
 * SimulateMeasurement overloads first let DrawNumSticks renew the stick count, then call
 * Attenuation, which takes its sticks from the fixed shell or from the generator, depending on
 * m_RandomizeSticks.
 */
#include "vornAstroStickModel.h"

#include "vornRotationTowards.h"

#include <itkPointShell.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn
{
  template <class ScalarType>
  AstroStickModel<ScalarType>::AstroStickModel()
  {
    this->m_RandomGenerator = Superclass::ItkRandGenType::New();
    this->m_RandomGenerator->SetSeed(); // time and processor clock

    using ShellMatrix = vnl_matrix_fixed<double, 3, 42>;
    // The shell arrives as a heap object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<ShellMatrix> shell(itk::PointShell<42, ShellMatrix>::DistributePointShell());
    m_StickDirections.reserve(42);
    for (unsigned int j = 0; j < 42; ++j)
    {
      GradientType d;
      d[0] = (*shell)(0, j);
      d[1] = (*shell)(1, j);
      d[2] = (*shell)(2, j);
      m_StickDirections.push_back(NormalizedOrUnchanged(d));
    }
  }

  template <class ScalarType>
  typename AstroStickModel<ScalarType>::GradientType AstroStickModel<ScalarType>::GetRandomDirection()
  {
    // Independent normal variates have no preferred direction, so the normalised vector is uniform
    // on the sphere.
    GradientType d;
    d[0] = this->m_RandomGenerator->GetNormalVariate();
    d[1] = this->m_RandomGenerator->GetNormalVariate();
    d[2] = this->m_RandomGenerator->GetNormalVariate();
    return NormalizedOrUnchanged(d);
  }

  template <class ScalarType>
  void AstroStickModel<ScalarType>::DrawNumSticks()
  {
    if (m_RandomizeSticks)
      m_NumSticks = 30 + this->m_RandomGenerator->GetIntegerVariate() % 31;
  }

  template <class ScalarType>
  ScalarType AstroStickModel<ScalarType>::Attenuation(const GradientType &g)
  {
    if (this->IsBaselineGradient(g))
      return 1;
    // Without randomisation the sticks are the fixed directions: at most their
    // number (m_NumSticks may still hold a count drawn while randomising).
    const std::size_t count =
        m_RandomizeSticks ? m_NumSticks : std::min<std::size_t>(m_NumSticks, m_StickDirections.size());
    // Guards the division below: a stick count of 0 can be set from outside.
    if (count == 0)
      return 1;
    const double bd = this->m_BValue * m_Diffusivity;
    double sum = 0;
    for (std::size_t j = 0; j < count; ++j)
    {
      // With randomisation each gradient meets its own set of sticks, not one set shared by the
      // whole list.
      const double dot = m_RandomizeSticks ? g * GetRandomDirection() : g * m_StickDirections[j];
      // The gradient is not normalised, so dot squared also carries its b-value scaling. With b =
      // 1000 and d = 0.001, a unit gradient along a stick gives exp(-1) = 0.37 and one across it
      // gives 1.
      sum += std::exp(-bd * dot * dot);
    }
    return sum / count;
  }

  template <class ScalarType>
  ScalarType AstroStickModel<ScalarType>::SimulateMeasurement(unsigned int index, GradientType &)
  {
    if (index >= this->m_GradientList.size())
      return 0;
    DrawNumSticks();
    return Attenuation(this->m_GradientList[index]);
  }

  template <class ScalarType>
  typename AstroStickModel<ScalarType>::PixelType AstroStickModel<ScalarType>::SimulateMeasurement(GradientType &)
  {
    // One count serves the whole vector, whereas the indexed overload draws a new count on each
    // call.
    DrawNumSticks();
    PixelType signal;
    signal.SetSize(this->m_GradientList.size());
    for (unsigned int i = 0; i < this->m_GradientList.size(); ++i)
      signal[i] = Attenuation(this->m_GradientList[i]);
    return signal;
  }

  template class AstroStickModel<double>;
} // namespace vorn
