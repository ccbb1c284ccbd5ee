/*
 * Sets up a complete image registration from fixed toolkit parts and publishes its tuning values
 * as named properties. One template serves two transforms; a small traits type supplies what
 * differs, the reported name and the number of linear parameters. Defaults are written directly
 * into the optimizer, metric and transform, and property access reads and writes those same
 * objects, so no second copy of a setting can drift apart from them. Between resolution levels the
 * optimizer's step lengths are rewritten from where the previous level stopped. Centring on the
 * images is inherited from the superclass.
 */
#ifndef cvnITKMattesMIMultiResRegistrationAlgorithm_h
#define cvnITKMattesMIMultiResRegistrationAlgorithm_h

#include <string>

#include "itkAffineTransform.h"
#include "itkArray.h"
#include "itkEuler3DTransform.h"
#include "itkMattesMutualInformationImageToImageMetric.h"
#include "itkMultiResolutionPyramidImageFilter.h"
#include "itkOptimizerParameters.h"
#include "itkRegularStepGradientDescentOptimizer.h"

#include "cvnAlgorithmNewMacro.h"
#include "cvnFixedImageToImageMetricPolicy.h"
#include "cvnFixedSVNLOptimizerPolicy.h"
#include "cvnFixedTransformPolicy.h"
#include "cvnITKInitializedMultiResImageRegistrationAlgorithm.h"
#include "cvnMetaProperty.h"
#include "cvnMetaPropertyAccessor.h"
#include "cvnMetaPropertyInfo.h"
#include "cvnSealedImagePyramidesPolicy.h"

namespace cvn
{
  namespace algorithm
  {
    namespace boxed
    {
      /** Name and parameter layout of a boxed Mattes / regular-step algorithm
       *  per transform: the linear parameters come first, the three
       *  translations last. */
      template <class TTransform>
      struct MattesMIMultiResTransformTraits;

      // The general template is only declared, so another transform type fails to compile until it
      // gets a specialisation like this one.
      template <>
      struct MattesMIMultiResTransformTraits<::itk::Euler3DTransform<double>>
      {
        static const char *name() { return "ITKEuler3DMattesMIMultiResRegistrationAlgorithm"; }
        // Three rotation angles in radians, followed by the translations: six parameters in total.
        static constexpr unsigned int LinearParameters = 3;
      };

      template <>
      struct MattesMIMultiResTransformTraits<::itk::AffineTransform<double, 3>>
      {
        static const char *name() { return "ITKAffineMattesMIMultiResRegistrationAlgorithm"; }
        // The nine entries of the 3x3 matrix, followed by the translations: twelve parameters in
        // total.
        static constexpr unsigned int LinearParameters = 9;
      };

      /** Registration by Mattes mutual information and regular-step gradient
       *  descent over three levels, pre-initialisable, with eleven published
       *  settings. Serves as the rigid (Euler 3-D) and the affine boxed
       *  algorithm, which differ only in the transform. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TPyramidesInitializationPolicy,
                class TTransform>
      class ITKMattesMIMultiResRegistrationAlgorithm
        : public ITKInitializedMultiResImageRegistrationAlgorithm<
            TMovingImage,
            TTargetImage,
            TIdentificationPolicy,
            TInterpolatorPolicy,
            itk::FixedImageToImageMetricPolicy<::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>,
            itk::FixedSVNLOptimizerPolicy<::itk::RegularStepGradientDescentOptimizer>,
            itk::FixedTransformPolicy<TTransform>,
            SealedImagePyramidesPolicy<::itk::MultiResolutionPyramidImageFilter<TMovingImage, TMovingImage>,
                                       ::itk::MultiResolutionPyramidImageFilter<TTargetImage, TTargetImage>,
                                       TPyramidesInitializationPolicy>>
      {
      public:
        using Self = ITKMattesMIMultiResRegistrationAlgorithm<TMovingImage,
                                                              TTargetImage,
                                                              TIdentificationPolicy,
                                                              TInterpolatorPolicy,
                                                              TPyramidesInitializationPolicy,
                                                              TTransform>;
        using Superclass = ITKInitializedMultiResImageRegistrationAlgorithm<
          TMovingImage,
          TTargetImage,
          TIdentificationPolicy,
          TInterpolatorPolicy,
          itk::FixedImageToImageMetricPolicy<::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>,
          itk::FixedSVNLOptimizerPolicy<::itk::RegularStepGradientDescentOptimizer>,
          itk::FixedTransformPolicy<TTransform>,
          SealedImagePyramidesPolicy<::itk::MultiResolutionPyramidImageFilter<TMovingImage, TMovingImage>,
                                     ::itk::MultiResolutionPyramidImageFilter<TTargetImage, TTargetImage>,
                                     TPyramidesInitializationPolicy>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::MetaPropertyPointer;
        using typename Superclass::MetaPropertyVectorType;
        using typename Superclass::MetaPropertyNameType;
        using TransformTraits = MattesMIMultiResTransformTraits<TTransform>;
        using TransformParametersType = ::itk::OptimizerParameters<double>;
        using ScalesType = ::itk::Array<double>;

        // Creates instances through the macro rather than a public constructor; the constructor
        // below is protected.
        cvnConfiguredAlgorithmNewMacro(Self);

        // Both algorithms are the same template, so the name has to come from the traits to tell
        // them apart.
        const char *GetNameOfClass() const override { return TransformTraits::name(); }

        /** One scale per transform parameter: the linear parameters get the
         *  first factor, the translations the second. */
        static ScalesType makeScales(double linear, double translation)
        {
          // The length follows the transform type. makeScales(1.0, 0.001) gives {1, 1, 1, 0.001,
          // 0.001, 0.001} for the Euler transform, and nine ones followed by three 0.001 for the
          // affine one.
          ScalesType scales(TTransform::ParametersDimension);
          for (unsigned int i = 0; i < scales.Size(); ++i)
            scales[i] = i < TransformTraits::LinearParameters ? linear : translation;
          return scales;
        }

      protected:
        // Sets no defaults: configureAlgorithm is virtual, and a call from a base class
        // constructor would not reach the override in a derived class.
        ITKMattesMIMultiResRegistrationAlgorithm() = default;
        ~ITKMattesMIMultiResRegistrationAlgorithm() override = default;

        /** Three levels, identity transform, scales 1 / 0.001, steps 4.0 /
         *  0.01, 200 iterations, relaxation 0.5, tolerance 1e-4; 20 bins, 20000
         *  samples, reseeding and explicit PDF derivatives. */
        void configureAlgorithm() override
        {
          // The superclass goes first, because it resets its switches; a layer that wants them on
          // has to set them after this call.
          Superclass::configureAlgorithm();
          this->setResolutionLevels(3);
          this->getTransformModel()->SetIdentity();
          auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
          // The optimizer divides the gradient by these scales. The small translation scale
          // therefore weights translations a thousand times more than angles or matrix entries,
          // whose unit changes move distant points much further than a millimetre does.
          optimizer->SetScales(makeScales(1.0, 0.001));
          optimizer->SetMaximumStepLength(4.0);
          optimizer->SetMinimumStepLength(0.01);
          optimizer->SetNumberOfIterations(200);
          // The step is multiplied by this factor whenever the gradient turns back on itself.
          // Starting from 4.0, eight halvings give 0.015625 and the ninth 0.0078125, which is
          // below the minimum of 0.01 and ends the optimisation, unless the iteration limit or the
          // gradient tolerance ends it earlier.
          optimizer->SetRelaxationFactor(0.5);
          optimizer->SetGradientMagnitudeTolerance(1e-4);
          auto *metric = this->getConcreteMetricControl()->getConcreteMetric();
          // The bins count per image, so the joint histogram has 20 x 20 cells. More bins resolve
          // grey values more finely but need more samples to fill them.
          metric->SetNumberOfHistogramBins(20);
          metric->SetNumberOfFixedImageSamples(20000);
          // The toolkit has no setter for the reseed flag; this switches it on.
          metric->ReinitializeSeed();
          // Keeps a derivative for every pair of bins and every parameter: 20 x 20 x 6 = 2400
          // values for the Euler transform, 20 x 20 x 12 = 4800 for the affine one. That is
          // affordable here; the memory grows with the parameter count and with the square of the
          // bins.
          metric->UseExplicitPDFDerivativesOn();
        }

        /** From the second level on: the maximum step is twice the step the
         *  previous level ended with, the minimum step a tenth of its value. */
        void doInterLevelSetup() override
        {
          // The first level has no predecessor whose final step could be used, so it runs with the
          // configured lengths.
          if (this->getCurrentLevel() == 0)
            return;
          auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
          // The current step has to be read now, since the optimizer resets it to the maximum at
          // its next start. If the previous level ended at 0.0078125, this level starts at
          // 0.015625.
          optimizer->SetMaximumStepLength(2.0 * optimizer->GetCurrentStepLength());
          // The reduction compounds over the levels: a configured 0.01 becomes 0.001 on the second
          // level and 0.0001 on the third. This relies on one call per level. The results stay in
          // the optimizer, so the step length properties then report the changed values.
          optimizer->SetMinimumStepLength(optimizer->GetMinimumStepLength() / 10.0);
        }

        void compileInfos(MetaPropertyVectorType &infos) const override
        {
          // The names and value types below have to match the branches of doGetProperty and
          // doSetProperty. A setting announced with one type but unwrapped as another could not be
          // set by a caller who trusts the announcement.
          Superclass::compileInfos(infos);
          infos.push_back(MetaPropertyInfo::New("TransformParameters", typeid(TransformParametersType), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("Scales", typeid(ScalesType), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("MaximumStepLength", typeid(double), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("MinimumStepLength", typeid(double), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("RelaxationFactor", typeid(double), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("NumberOfIterations", typeid(unsigned long), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("GradientMagnitudeTolerance", typeid(double), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("NumberOfHistogramBins", typeid(unsigned long), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("NumberOfSpatialSamples", typeid(unsigned long), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("UseAllPixels", typeid(bool), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("ResolutionLevels", typeid(unsigned int), true, true).GetPointer());
        }

        MetaPropertyPointer doGetProperty(const MetaPropertyNameType &name) const override
        {
          // Values come from the live toolkit objects, so a caller sees changes made since
          // configuration, including those of doInterLevelSetup.
          const auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
          const auto *metric = this->getConcreteMetricControl()->getConcreteMetric();
          if (name == "TransformParameters")
            return make<TransformParametersType>(this->getTransformModel()->GetParameters());
          if (name == "Scales")
            return make<ScalesType>(optimizer->GetScales());
          if (name == "MaximumStepLength")
            return make<double>(optimizer->GetMaximumStepLength());
          if (name == "MinimumStepLength")
            return make<double>(optimizer->GetMinimumStepLength());
          if (name == "RelaxationFactor")
            return make<double>(optimizer->GetRelaxationFactor());
          // The explicit template argument fixes the published type. The toolkit's own size type
          // is not unsigned long on every platform, and deducing it would make the property differ
          // from its announced type.
          if (name == "NumberOfIterations")
            return make<unsigned long>(optimizer->GetNumberOfIterations());
          if (name == "GradientMagnitudeTolerance")
            return make<double>(optimizer->GetGradientMagnitudeTolerance());
          if (name == "NumberOfHistogramBins")
            return make<unsigned long>(metric->GetNumberOfHistogramBins());
          if (name == "NumberOfSpatialSamples")
            return make<unsigned long>(metric->GetNumberOfFixedImageSamples());
          if (name == "UseAllPixels")
            return make<bool>(metric->GetUseAllPixels());
          if (name == "ResolutionLevels")
            return make<unsigned int>(this->getResolutionLevels());
          // Names not handled here, such as PreinitTransform, are answered by the layers below.
          return Superclass::doGetProperty(name);
        }

        /** A null property or one of another value type changes nothing; so
         *  does a parameter vector whose length is not the transform's
         *  parameter count (the transform would read past its end). */
        void doSetProperty(const MetaPropertyNameType &name, const ::cvn::core::MetaPropertyBase *p) override
        {
          auto *optimizer = this->getITKOptimizerControl()->getConcreteOptimizer();
          auto *metric = this->getConcreteMetricControl()->getConcreteMetric();
          if (name == "TransformParameters")
          {
            // Unwrapped into a local first, so that the length can be checked before the transform
            // changes: six values for the Euler transform, twelve for the affine one. With
            // PreinitTransform on, the translation set here is later replaced by the centring.
            TransformParametersType parameters;
            auto *transform = this->getTransformModel();
            if (unwrap(p, parameters) && parameters.Size() == transform->GetNumberOfParameters())
              transform->SetParameters(parameters);
          }
          else if (name == "Scales")
          {
            // Scales follow the parameter order of the transform, linear ones before translations,
            // as makeScales lays them out.
            ScalesType scales;
            if (unwrap(p, scales))
              optimizer->SetScales(scales);
          }
          else if (name == "MaximumStepLength")
            apply<double>(p, [&](double v) { optimizer->SetMaximumStepLength(v); });
          else if (name == "MinimumStepLength")
            apply<double>(p, [&](double v) { optimizer->SetMinimumStepLength(v); });
          else if (name == "RelaxationFactor")
            apply<double>(p, [&](double v) { optimizer->SetRelaxationFactor(v); });
          else if (name == "NumberOfIterations")
            apply<unsigned long>(p, [&](unsigned long v) { optimizer->SetNumberOfIterations(v); });
          else if (name == "GradientMagnitudeTolerance")
            apply<double>(p, [&](double v) { optimizer->SetGradientMagnitudeTolerance(v); });
          else if (name == "NumberOfHistogramBins")
            apply<unsigned long>(p, [&](unsigned long v) { metric->SetNumberOfHistogramBins(v); });
          else if (name == "NumberOfSpatialSamples")
            apply<unsigned long>(p, [&](unsigned long v) { metric->SetNumberOfFixedImageSamples(v); });
          else if (name == "UseAllPixels")
            apply<bool>(p, [&](bool v) { metric->SetUseAllPixels(v); });
          else if (name == "ResolutionLevels")
            apply<unsigned int>(p, [&](unsigned int v) { this->setResolutionLevels(v); });
          else
            Superclass::doSetProperty(name, p);
        }

      private:
        // Callers name TValue explicitly, so a toolkit return value is converted to the published
        // type before it is wrapped.
        template <class TValue>
        static MetaPropertyPointer make(const TValue &value)
        {
          return ::cvn::core::MetaProperty<TValue>::New(value).GetPointer();
        }

        // The result tells whether value was filled; callers use value only when it is true.
        template <class TValue>
        static bool unwrap(const ::cvn::core::MetaPropertyBase *p, TValue &value)
        {
          return ::cvn::core::MetaPropertyAccessor<TValue>::unwrapPropertyValue(p, value);
        }

        // Runs the setter only after a successful unwrap. A property holding a double, given for
        // NumberOfIterations, thus leaves the previous count in place instead of being converted.
        // The lambda is called before this method returns, so its captured references remain
        // valid.
        template <class TValue, class TApply>
        static void apply(const ::cvn::core::MetaPropertyBase *p, TApply &&applyValue)
        {
          // Value-initialised, so the variable has a defined content even if unwrapping fails.
          TValue value{};
          if (unwrap(p, value))
            applyValue(value);
        }

        // Copying is ruled out as in the superclass; a further algorithm has to come from the
        // creation macro.
        ITKMattesMIMultiResRegistrationAlgorithm(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace boxed
  } // namespace algorithm
} // namespace cvn

#endif
