#ifndef vornMultiModalDefaultRegistrationAlgorithm_h
#define vornMultiModalDefaultRegistrationAlgorithm_h

#include <climits>
#include <cmath>
#include <cstdint>

#include "itkLinearInterpolateImageFunction.h"

#include "cvnFixedInterpolatorPolicy.h"
#include "cvnITKMattesMIMultiResRegistrationAlgorithm.h"
#include "cvnNoComponentInitializationPolicy.h"

namespace vorn
{
  /** Number of metric samples for a moving image of voxelCount voxels: the
   *  fraction of the count rounded to the nearest integer, halves up, as a
   *  32-bit value (counts beyond its range give INT_MAX / 2). */
  inline unsigned int ComputeRegistrationSampleCount(std::uint64_t voxelCount, double fraction)
  {
    const double doubled = std::rint(2.0 * (static_cast<double>(voxelCount) * fraction) + 0.5);
    const int rounded = doubled >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(doubled);
    return static_cast<unsigned int>(rounded >> 1);
  }

  /** What tells the rigid and the affine default algorithm apart. */
  template <class TTransform>
  struct MultiModalDefaultRegistrationTraits;

  template <>
  struct MultiModalDefaultRegistrationTraits<itk::Euler3DTransform<double>>
  {
    static const char *name() { return "MultiModalRigidDefaultRegistrationAlgorithm"; }
    /** Share of the moving image's voxels sampled from the second level on. */
    static constexpr double SampleFraction = 0.15;
    /** The default configuration passes the scales once more. */
    static constexpr bool ConfigureScalesAgain = true;
  };

  template <>
  struct MultiModalDefaultRegistrationTraits<itk::AffineTransform<double, 3>>
  {
    static const char *name() { return "MultiModalAffineDefaultRegistrationAlgorithm"; }
    static constexpr double SampleFraction = 0.3;
    static constexpr bool ConfigureScalesAgain = false;
  };

  /** The ready-to-run multi-modal algorithm (rigid or affine by TTransform):
   *  the boxed Mattes / regular-step algorithm with tuned defaults,
   *  pre-initialisation on the image centres, and per level the optimizer
   *  scales and (from the second level on) random sampling of a share of the
   *  moving image's voxels. */
  template <class TImage, class TIdentificationPolicy, class TTransform>
  class MultiModalDefaultRegistrationAlgorithm
    : public cvn::algorithm::boxed::ITKMattesMIMultiResRegistrationAlgorithm<
        TImage,
        TImage,
        TIdentificationPolicy,
        cvn::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<TImage, double>>,
        cvn::algorithm::itk::NoComponentInitializationPolicy,
        TTransform>
  {
  public:
    using Self = MultiModalDefaultRegistrationAlgorithm<TImage, TIdentificationPolicy, TTransform>;
    using Superclass = cvn::algorithm::boxed::ITKMattesMIMultiResRegistrationAlgorithm<
      TImage,
      TImage,
      TIdentificationPolicy,
      cvn::algorithm::itk::FixedInterpolatorPolicy<itk::LinearInterpolateImageFunction<TImage, double>>,
      cvn::algorithm::itk::NoComponentInitializationPolicy,
      TTransform>;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using Traits = MultiModalDefaultRegistrationTraits<TTransform>;

    cvnConfiguredAlgorithmNewMacro(Self);

    const char *GetNameOfClass() const override { return Traits::name(); }

  protected:
    MultiModalDefaultRegistrationAlgorithm() = default;
    ~MultiModalDefaultRegistrationAlgorithm() override = default;

    /** The boxed configuration, then three levels, pre-initialisation by image
     *  geometry, steps 3.0 / 0.5, 200 iterations, relaxation 0.8, tolerance
     *  1e-4; 30 bins over all pixels, reseeding and explicit PDF derivatives. */
    void configureAlgorithm() override
    {
      Superclass::configureAlgorithm();
      this->setResolutionLevels(3);
      this->m_PreinitTransform = true;
      this->m_PreinitByCenterOfGravity = false;
      auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
      if (Traits::ConfigureScalesAgain)
        optimizer->SetScales(Superclass::makeScales(1.0, 0.001));
      optimizer->SetMaximumStepLength(3.0);
      optimizer->SetMinimumStepLength(0.5);
      optimizer->SetNumberOfIterations(200);
      optimizer->SetRelaxationFactor(0.8);
      optimizer->SetGradientMagnitudeTolerance(1e-4);
      auto *metric = this->getConcreteMetricControl()->getConcreteMetric();
      metric->SetNumberOfHistogramBins(30);
      metric->SetUseAllPixels(true);
      metric->ReinitializeSeed();
      metric->UseExplicitPDFDerivativesOn();
    }

    /** Per level: the scales; from the second level on random sampling of a
     *  share of the full-resolution moving image's voxels. */
    void doInterLevelSetup() override
    {
      Superclass::doInterLevelSetup();
      auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
      auto *metric = this->getConcreteMetricControl()->getConcreteMetric();
      if (this->getCurrentLevel() == 0)
      {
        optimizer->SetScales(Superclass::makeScales(10.0, 0.0001));
        return;
      }
      metric->SetUseAllPixels(false);
      optimizer->SetScales(Superclass::makeScales(1.0, 0.001));
      typename TImage::ConstPointer moving = this->getMovingImage();
      const auto size = moving->GetLargestPossibleRegion().GetSize();
      std::uint64_t voxels = 1;
      for (unsigned int d = 0; d < TImage::ImageDimension; ++d)
        voxels *= static_cast<std::uint64_t>(size[d]);
      metric->SetNumberOfFixedImageSamples(ComputeRegistrationSampleCount(voxels, Traits::SampleFraction));
    }

  private:
    MultiModalDefaultRegistrationAlgorithm(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
