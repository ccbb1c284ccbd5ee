#ifndef vornDiffusionSignalModel_h
#define vornDiffusionSignalModel_h

#include <itkImage.h>
#include <itkMersenneTwisterRandomVariateGenerator.h>
#include <itkVariableLengthVector.h>
#include <itkVector.h>

#include "vornBValueShells.h"

#include <vector>

namespace vorn
{
  /** The signal model of one tissue compartment: given the local fiber
   *  direction, the signal attenuation for each gradient direction of the
   *  acquisition.
   *
   *  The gradient vectors are not normalised: a vector of length l acts as the
   *  b-value b * l^2 (how a multi-shell gradient list encodes its shells), a
   *  zero vector marks a baseline volume. The parameter set pushes its gradient
   *  list and b-value into every model; the simulation evaluates the models per
   *  voxel and weighs them with volume fractions and relaxation.
   *
   *  The members are plain data: the accessors do nothing else. Copies share
   *  the volume-fraction image and the random generator. */
  template <class ScalarType>
  class DiffusionSignalModel
  {
  public:
    using GradientType = itk::Vector<double, 3>;
    using GradientListType = std::vector<GradientType>;
    using PixelType = itk::VariableLengthVector<ScalarType>;
    using ItkDoubleImgType = itk::Image<double, 3>;
    using ItkRandGenType = itk::Statistics::MersenneTwisterRandomVariateGenerator;

    DiffusionSignalModel() = default;
    DiffusionSignalModel(const DiffusionSignalModel &) = default;
    DiffusionSignalModel &operator=(const DiffusionSignalModel &) = default;
    virtual ~DiffusionSignalModel() = default;

    /** One value per entry of the gradient list, in order. */
    virtual PixelType SimulateMeasurement(GradientType &fiberDirection) = 0;
    /** The value of gradient `index` alone; 0 for an index beyond the list
     *  (1 for the dot model). */
    virtual ScalarType SimulateMeasurement(unsigned int index, GradientType &fiberDirection) = 0;

    /** Whether a gradient of the list stands for a baseline: the toolkit's one
     *  rule on its b-value, m_BValue |g|^2 <= 20 (vorn::IsBaselineBValue). The
     *  models give such a volume the unweighted signal. */
    bool IsBaselineGradient(const GradientType &g) const { return IsBaselineBValue(m_BValue * g.GetSquaredNorm()); }

    void SetGradientList(const GradientListType &gradientList) { m_GradientList = gradientList; }
    const GradientListType &GetGradientList() const { return m_GradientList; }
    void SetBValue(double bValue) { m_BValue = bValue; }
    double GetBValue() const { return m_BValue; }
    void SetT2(double t2) { m_T2 = t2; }
    double GetT2() const { return m_T2; }
    void SetT1(double t1) { m_T1 = t1; }
    double GetT1() const { return m_T1; }
    void SetVolumeFractionImage(ItkDoubleImgType *image) { m_VolumeFractionImage = image; }
    ItkDoubleImgType *GetVolumeFractionImage() const { return m_VolumeFractionImage; }
    void SetCompartmentId(unsigned int id) { m_CompartmentId = id; }
    unsigned int GetCompartmentId() const { return m_CompartmentId; }

    /** Compartment ID: ties the model to its volume-fraction image and to the
     *  per-compartment outputs of a simulation. Set by the creator. */
    unsigned int m_CompartmentId = 0;
    GradientListType m_GradientList;
    /** Relaxation times in ms, read by the simulation, not by the models. */
    double m_T2 = 100;
    double m_T1 = 0;
    typename ItkDoubleImgType::Pointer m_VolumeFractionImage;
    /** The generator of the models that draw random numbers; null otherwise. */
    typename ItkRandGenType::Pointer m_RandomGenerator;
    /** Nominal b-value in s/mm^2. */
    double m_BValue = 1000;
  };

  extern template class DiffusionSignalModel<double>;
} // namespace vorn

#endif
