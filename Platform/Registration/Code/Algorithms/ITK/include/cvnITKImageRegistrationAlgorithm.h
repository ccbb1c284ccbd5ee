#ifndef cvnITKImageRegistrationAlgorithm_h
#define cvnITKImageRegistrationAlgorithm_h

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>

#include "itkCommand.h"
#include "itkExtractImageFilter.h"
#include "itkOptimizerParameters.h"
#include "itkSpatialObject.h"

#include "cvnAlgorithmEvents.h"
#include "cvnAlgorithmException.h"
#include "cvnAlgorithmProfileHelper.h"
#include "cvnAlgorithmWrapperEvent.h"
#include "cvnConvert.h"
#include "cvnITKImageRegistrationAlgorithmInterface.h"
#include "cvnImageRegistrationAlgorithmBase.h"
#include "cvnInverseRegistrationKernelGenerator.h"
#include "cvnIterativeRegistrationAlgorithm.h"
#include "cvnMaskBoundingBoxHelper.h"
#include "cvnMaskedRegistrationAlgorithmBase.h"
#include "cvnMetaProperty.h"
#include "cvnMetaPropertyAccessor.h"
#include "cvnMetaPropertyAlgorithmBase.h"
#include "cvnObserverSentinel.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistration.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Runs one ITK image registration method (with an interpolator, a
       *  metric, an optimizer and a transform, each owned by its policy) as an
       *  iterative, stoppable, masked algorithm configured by meta properties.
       *
       *  Settings are restored after every determination: a completed one
       *  calls configureAlgorithm() in its finalization (after the final
       *  transform was cloned, before the registration is built); an aborted
       *  or failed one calls it on the way out. Values set with setProperty
       *  survive, because every preparation applies them again.
       *
       *  The iteration count is atomic; the iteration lock guards the count
       *  together with the current transform parameters, so that an interim
       *  registration takes the parameters of one completed iteration. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TMetricPolicy,
                class TOptimizerPolicy,
                class TTransformPolicy,
                class TInternalRegistrationMethod>
      class ITKImageRegistrationAlgorithm
        : public IterativeRegistrationAlgorithm<TMovingImage::ImageDimension, TTargetImage::ImageDimension>,
          public ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>,
          public MaskedRegistrationAlgorithmBase<TMovingImage::ImageDimension, TTargetImage::ImageDimension>,
          public MetaPropertyAlgorithmBase,
          public ITKImageRegistrationAlgorithmInterface<TMovingImage, TTargetImage, double, double>,
          public TIdentificationPolicy,
          public TInterpolatorPolicy,
          public TMetricPolicy,
          public TOptimizerPolicy,
          public TTransformPolicy
      {
      public:
        static constexpr unsigned int MovingDimensions = TMovingImage::ImageDimension;
        static constexpr unsigned int TargetDimensions = TTargetImage::ImageDimension;

        using Self = ITKImageRegistrationAlgorithm<TMovingImage,
                                                   TTargetImage,
                                                   TIdentificationPolicy,
                                                   TInterpolatorPolicy,
                                                   TMetricPolicy,
                                                   TOptimizerPolicy,
                                                   TTransformPolicy,
                                                   TInternalRegistrationMethod>;
        using Superclass = IterativeRegistrationAlgorithm<MovingDimensions, TargetDimensions>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkTypeMacro(ITKImageRegistrationAlgorithm, IterativeRegistrationAlgorithm);

        using MovingImageType = TMovingImage;
        using TargetImageType = TTargetImage;
        using MovingImageConstPointer = typename MovingImageType::ConstPointer;
        using TargetImageConstPointer = typename TargetImageType::ConstPointer;
        using MaskBaseType = MaskedRegistrationAlgorithmBase<MovingDimensions, TargetDimensions>;
        using MovingMaskBaseConstPointer = typename MaskBaseType::MovingMaskBaseConstPointer;
        using TargetMaskBaseConstPointer = typename MaskBaseType::TargetMaskBaseConstPointer;

        using InternalRegistrationMethodType = TInternalRegistrationMethod;
        using InternalRegistrationMethodPointer = typename InternalRegistrationMethodType::Pointer;
        using TransformParametersType = ::itk::OptimizerParameters<double>;

        using typename Superclass::RegistrationPointer;
        using typename Superclass::MovingRepresentationDescriptorType;
        using typename Superclass::TargetRepresentationDescriptorType;
        using typename Superclass::OptimizerMeasureType;
        using RegistrationType = ::cvn::core::Registration<MovingDimensions, TargetDimensions>;
        using IterationCountType = IterativeAlgorithmBase::IterationCountType;
        using MetaPropertyPointer = MetaPropertyAlgorithmBase::MetaPropertyPointer;
        using MetaPropertyVectorType = MetaPropertyAlgorithmBase::MetaPropertyVectorType;
        using MetaPropertyNameType = MetaPropertyAlgorithmBase::MetaPropertyNameType;

        unsigned int getMovingDimensions() const override { return MovingDimensions; }
        unsigned int getTargetDimensions() const override { return TargetDimensions; }

        bool isReusable() const override { return true; }
        bool isMovingRepresentationRequired() const override { return false; }
        bool isTargetRepresentationRequired() const override { return false; }

        typename RegistrationAlgorithmBase::UIDPointer getUID() const override
        {
          return TIdentificationPolicy::UID().GetPointer();
        }
        std::string getAlgorithmProfile() const override { return TIdentificationPolicy::ProfileText(); }
        std::string getAlgorithmDescription() const override
        {
          return profile::getDescription(this->getAlgorithmProfile());
        }

        bool hasIterationCount() const override { return true; }
        bool hasMaxIterationCount() const override
        {
          return this->m_spOptimizerControl.IsNotNull() && this->m_spOptimizerControl->hasMaxIterationCount();
        }
        bool isStoppable() const override
        {
          return this->m_spOptimizerControl.IsNotNull() && this->m_spOptimizerControl->isStoppable();
        }
        bool hasCurrentOptimizerValue() const override
        {
          return this->m_spOptimizerControl.IsNotNull() && this->m_spOptimizerControl->hasCurrentValue();
        }

        bool getCropInputImagesByMask() const
        {
          cvnLogDebugObjMacro("returning CropInputImagesByMask of " << m_CropInputImagesByMask);
          return m_CropInputImagesByMask;
        }

        void setCropInputImagesByMask(const bool &crop)
        {
          cvnLogDebugObjMacro("setting CropInputImagesByMask to " << crop);
          if (crop != m_CropInputImagesByMask)
          {
            m_CropInputImagesByMask = crop;
            this->Modified();
          }
        }

        /** The cropped input when the cropping step made one, else the input. */
        MovingImageConstPointer getInternalMovingImage() const
        {
          return m_spInternalMovingImage.IsNotNull() ? m_spInternalMovingImage : this->getMovingImage();
        }
        TargetImageConstPointer getInternalTargetImage() const
        {
          return m_spInternalTargetImage.IsNotNull() ? m_spInternalTargetImage : this->getTargetImage();
        }
        MovingMaskBaseConstPointer getInternalMovingMask() const
        {
          return m_spInternalMovingMask.IsNotNull() ? m_spInternalMovingMask : this->getMovingMask();
        }
        TargetMaskBaseConstPointer getInternalTargetMask() const
        {
          return m_spInternalTargetMask.IsNotNull() ? m_spInternalTargetMask : this->getTargetMask();
        }

      protected:
        ITKImageRegistrationAlgorithm()
        {
          using CommandType = ::itk::ReceptorMemberCommand<Self>;
          typename CommandType::Pointer onInterpolator = CommandType::New();
          onInterpolator->SetCallbackFunction(this, &Self::onInterpolatorChange);
          this->m_spInterpolatorChangeCommand = onInterpolator;
          typename CommandType::Pointer onOptimizer = CommandType::New();
          onOptimizer->SetCallbackFunction(this, &Self::onOptimizerChange);
          this->m_spOptimizerChangeCommand = onOptimizer;
          typename CommandType::Pointer onMetric = CommandType::New();
          onMetric->SetCallbackFunction(this, &Self::onMetricChange);
          this->m_spMetricChangeCommand = onMetric;
          typename CommandType::Pointer onTransform = CommandType::New();
          onTransform->SetCallbackFunction(this, &Self::onTransformChange);
          this->m_spTransformChangeCommand = onTransform;
        }

        ~ITKImageRegistrationAlgorithm() override = default;

        /** Nothing here; the layers above configure. */
        void configureAlgorithm() override {}

        void doBeforeSetMovingRepresentation(const MovingRepresentationDescriptorType *) override {}
        void doAfterSetMovingRepresentation() override {}
        void doBeforeSetTargetRepresentation(const TargetRepresentationDescriptorType *) override {}
        void doAfterSetTargetRepresentation() override {}
        void doBeforeGetMovingRepresentation() const override {}
        void doBeforeGetTargetRepresentation() const override {}

        /** The determination of the base, with the configuration restored on
         *  every way out that did not restore it already (abort, exception). */
        bool doDetermineRegistration() override
        {
          m_ConfigurationRestored = false;
          struct RestoreGuard
          {
            Self *algorithm;
            ~RestoreGuard()
            {
              if (algorithm->m_ConfigurationRestored)
                return;
              try
              {
                algorithm->configureAlgorithm();
              }
              catch (...)
              {
                // The determination's own outcome (or exception) is what the
                // caller must see.
              }
              algorithm->m_ConfigurationRestored = true;
            }
          } guard{ this };
          return Superclass::doDetermineRegistration();
        }

        IterationCountType doGetCurrentIteration() const override { return m_CurrentIterationCount.load(); }

        IterationCountType doGetMaxIterations() const override
        {
          return this->m_spOptimizerControl.IsNotNull()
                   ? static_cast<const OptimizerControlInterface *>(this->m_spOptimizerControl.GetPointer())
                       ->getMaxIterations()
                   : 0;
        }

        bool doStopAlgorithm() override
        {
          return this->m_spOptimizerControl.IsNotNull() &&
                 static_cast<OptimizerControlInterface *>(this->m_spOptimizerControl.GetPointer())->stop();
        }

        OptimizerMeasureType doGetCurrentOptimizerValue() const override
        {
          OptimizerMeasureType result;
          if (this->m_spOptimizerControl.IsNotNull() && this->m_spOptimizerControl->hasCurrentValue())
            result = static_cast<const OptimizerControlInterface *>(this->m_spOptimizerControl.GetPointer())
                       ->getCurrentValue();
          return result;
        }

        RegistrationPointer doGetRegistration() const override { return m_spFinalizedRegistration.GetPointer(); }

        /** Outdated when there is no registration or it is older than the
         *  properties, a component, an image or a mask. */
        bool registrationIsOutdated() const override
        {
          if (m_spFinalizedRegistration.IsNull())
            return true;
          const auto registrationTime = m_spFinalizedRegistration->GetMTime();
          return registrationTime < MetaPropertyAlgorithmBase::GetMTime() ||
                 registrationTime < TInterpolatorPolicy::GetMTime() ||
                 registrationTime < TOptimizerPolicy::GetMTime() || registrationTime < TMetricPolicy::GetMTime() ||
                 registrationTime < TTransformPolicy::GetMTime() || registrationTime < this->getMovingImageMTime() ||
                 registrationTime < this->getTargetImageMTime() ||
                 registrationTime < this->m_TargetMaskMTime.getMTime() ||
                 registrationTime < this->m_MovingMaskMTime.getMTime();
        }

        void compileInfos(MetaPropertyVectorType &infos) const override
        {
          infos.push_back(MetaPropertyInfo::New("CropInputImagesByMasks", typeid(bool), true, true).GetPointer());
          infos.push_back(MetaPropertyInfo::New("ComputeFinalMetricValue", typeid(bool), true, true).GetPointer());
        }

        MetaPropertyPointer doGetProperty(const MetaPropertyNameType &name) const override
        {
          if (name == "CropInputImagesByMasks")
            return ::cvn::core::MetaProperty<bool>::New(m_CropInputImagesByMask).GetPointer();
          if (name == "ComputeFinalMetricValue")
            return ::cvn::core::MetaProperty<bool>::New(m_ComputeFinalMetricValue).GetPointer();
          return nullptr;
        }

        /** A null property or one of another value type changes nothing. */
        void doSetProperty(const MetaPropertyNameType &name, const ::cvn::core::MetaPropertyBase *pProperty) override
        {
          if (name == "CropInputImagesByMasks")
            ::cvn::core::MetaPropertyAccessor<bool>::unwrapPropertyValue(pProperty, m_CropInputImagesByMask);
          else if (name == "ComputeFinalMetricValue")
            ::cvn::core::MetaPropertyAccessor<bool>::unwrapPropertyValue(pProperty, m_ComputeFinalMetricValue);
        }

        void prepareAlgorithm() override
        {
          this->prepCheckValidity();

          m_CurrentIterationCount = 0;
          m_spFinalizedRegistration = nullptr;
          m_spInternalMovingImage = nullptr;
          m_spInternalTargetImage = nullptr;
          m_FinalizedTransformParameters.Fill(0.0);

          {
            // A stop from another thread may read the method meanwhile.
            InternalRegistrationMethodPointer method = InternalRegistrationMethodType::New();
            std::lock_guard<std::mutex> lock(m_MethodMutex);
            m_spInternalRegistrationMethod.Swap(method);
          }

          this->fireAlgorithmEvent("Transfer cached MetaProperties.");
          this->configureAlgorithmByMetaProperties();

          this->fireAlgorithmEvent("Initializing registration components.");
          this->prepPrepareSubComponents();

          this->fireAlgorithmEvent("Initializing itk multi resolution registration method.");
          this->prepAssembleSubComponents();

          this->fireAlgorithmEvent("Initializing/Preparing input data.");
          this->prepPerpareInternalInputData();

          this->fireAlgorithmEvent("Passing input data to internal algorithm.");
          this->prepSetInternalInputData();
          this->prepInitializeTransformation();

          this->fireAlgorithmEvent("Finalizing initialization...");
          this->prepFinalizePreparation();

          attachObservers();
        }

        virtual void prepCheckValidity()
        {
          if (!this->getTransformModel())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no transformation model available.");
          if (this->m_spInterpolator.IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no interpolator available.");
          if (this->m_spOptimizerControl.IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no optimizer available.");
          if (this->m_spMetricControl.IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no metric available.");
          if (this->getMovingImage().IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no moving image.");
          if (this->getTargetImage().IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no target image.");
        }

        virtual void prepPrepareSubComponents()
        {
          this->prepareTransform();
          this->prepareInterpolator();
          this->prepareMetric();
          this->prepareOptimizer();
        }

        virtual void prepAssembleSubComponents()
        {
          m_spInternalRegistrationMethod->SetMetric(this->m_spMetricControl->getImageToImageMetric());
          m_spInternalRegistrationMethod->SetOptimizer(this->m_spOptimizerControl->getSVNLOptimizer());
          m_spInternalRegistrationMethod->SetTransform(this->getTransformModel());
          m_spInternalRegistrationMethod->SetInterpolator(this->m_spInterpolator);
        }

        /** Crops the images to the bounding regions of their masks (when the
         *  crop flag is on) and reports for each side what it used. */
        virtual void prepPerpareInternalInputData()
        {
          if (!this->getCropInputImagesByMask())
            return;
          this->fireAlgorithmEvent(cropToMask<TargetImageType>(
            this->getInternalTargetMask(), this->getInternalTargetImage(), m_spInternalTargetImage, "Target", "target"));
          this->fireAlgorithmEvent(cropToMask<MovingImageType>(
            this->getInternalMovingMask(), this->getInternalMovingImage(), m_spInternalMovingImage, "Moving", "moving"));
        }

        virtual void prepSetInternalInputData()
        {
          this->fireAlgorithmEvent("Connect images to itk registration method.");
          TargetImageConstPointer target = this->getInternalTargetImage();
          m_spInternalRegistrationMethod->SetFixedImage(target);
          m_spInternalRegistrationMethod->SetMovingImage(this->getInternalMovingImage());

          this->fireAlgorithmEvent("Connect masks to registration metric.");
          auto *metric = this->m_spMetricControl->getConcreteMetric();
          if (MovingMaskBaseConstPointer movingMask = this->getInternalMovingMask())
            metric->SetMovingImageMask(movingMask);
          if (TargetMaskBaseConstPointer targetMask = this->getInternalTargetMask())
            metric->SetFixedImageMask(targetMask);

          m_spInternalRegistrationMethod->SetFixedImageRegion(target->GetLargestPossibleRegion());
        }

        virtual void prepInitializeTransformation()
        {
          if (!this->getTransformModel())
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine interim registration. No transform model present on "
                                      "internal level (getTransformInternal(). Pleas ensure proper setup of "
                                      "algorithm.");
          this->takeTransformAsStart("Set start transformation parameters to: ");
        }

        /** The transform's parameters become the current parameters (under
         *  the iteration lock) and the method's start parameters; an event
         *  reports them after the given text. */
        void takeTransformAsStart(const char *report)
        {
          const TransformParametersType parameters = this->getTransformModel()->GetParameters();
          {
            std::lock_guard<std::mutex> lock(m_IterationMutex);
            m_CurrentTransformParameters = parameters;
          }
          m_spInternalRegistrationMethod->SetInitialTransformParameters(parameters);
          std::ostringstream text;
          text << report << parameters;
          this->fireAlgorithmEvent(text.str());
        }

        virtual void prepFinalizePreparation()
        {
          this->prepareTransformAfterAssembly();
          this->prepareInterpolatorAfterAssembly();
          this->prepareMetricAfterAssembly();
          this->prepareOptimizerAfterAssembly(this->m_spMetricControl->getMinimizeToOptimize());
        }

        bool runAlgorithm() override
        {
          m_spInternalRegistrationMethod->Update();
          this->m_StopConditionDescription = this->m_spOptimizerControl->getStopConditionDescription();
          return true;
        }

        /** Clones the transform with the final parameters (before the
         *  configuration is restored: resetting the transform also resets its
         *  centre), builds the kernels, restores the configuration, then
         *  builds the registration. */
        void finalizeAlgorithm() override
        {
          if (!this->getTransformModel())
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine final registration. No transform model present on "
                                      "internal level (getTransformInternal()). Please ensure proper setup of "
                                      "algorithm.");
          const TransformParametersType finalParameters = m_spInternalRegistrationMethod->GetLastTransformParameters();
          typename PreCachedKernelType::Pointer inverseKernel =
            this->createPreCachedKernel(finalParameters, "final");
          KernelBasePointer directKernel = generateDirectKernel(*inverseKernel, this->getMovingRepresentation());
          if (directKernel.IsNull())
          {
            std::ostringstream kernelText;
            inverseKernel->Print(kernelText);
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine direct mapping kernel of final registration. Current "
                                      "inverse kernel: "
                                        << kernelText.str());
          }

          if (m_ComputeFinalMetricValue)
          {
            const double value = this->m_spMetricControl->getSVMetric()->GetValue(finalParameters);
            std::ostringstream parametersText;
            parametersText << "Final transform parameters: " << finalParameters;
            this->fireAlgorithmEvent(parametersText.str());
            this->fireAlgorithmEvent("Final metric value: " + ::cvn::core::convert::toStr(value, 10));
          }

          this->configureAlgorithm();
          m_ConfigurationRestored = true;

          typename RegistrationType::Pointer registration = RegistrationType::New();
          registration->setDirectMapping(directKernel);
          registration->setInverseMapping(inverseKernel);
          this->tagRegistration(*registration);

          m_spFinalizedRegistration = registration;
          m_FinalizedTransformParameters = finalParameters;
        }

        /** Empty while no iteration of the running level is done; otherwise
         *  the registration of the parameters of the latest iteration. */
        RegistrationPointer determineInterimRegistration(
          const MovingRepresentationDescriptorType *pMovingRepresentation,
          const TargetRepresentationDescriptorType * /*pTargetRepresentation*/) const override
        {
          TransformParametersType parameters;
          {
            std::lock_guard<std::mutex> lock(m_IterationMutex);
            if (m_CurrentIterationCount == 0)
              return nullptr;
            parameters = m_CurrentTransformParameters;
          }
          typename PreCachedKernelType::Pointer inverseKernel = this->createPreCachedKernel(parameters, "interim");
          KernelBasePointer directKernel = generateDirectKernel(*inverseKernel, pMovingRepresentation);
          if (directKernel.IsNull())
          {
            std::ostringstream kernelText;
            inverseKernel->Print(kernelText);
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine direct mapping kernel of interim registration. Current "
                                      "inverse kernel: "
                                        << kernelText.str());
          }
          typename RegistrationType::Pointer registration = RegistrationType::New();
          registration->setDirectMapping(directKernel);
          registration->setInverseMapping(inverseKernel);
          this->tagRegistration(*registration);
          return registration.GetPointer();
        }

        void onIterationEvent(::itk::Object *, const ::itk::EventObject &)
        {
          const TransformParametersType parameters = this->getTransformModel()->GetParameters();
          const auto *control = this->m_spOptimizerControl.GetPointer();
          const bool hasPosition = control->hasCurrentPosition();
          const auto position = control->getCurrentPosition();
          const bool hasValue = control->hasCurrentValue();
          const double value = control->getCurrentMeasure();

          std::ostringstream text;
          {
            std::lock_guard<std::mutex> lock(m_IterationMutex);
            const IterationCountType count = ++m_CurrentIterationCount;
            m_CurrentTransformParameters = parameters;
            text << "Iteration #" << count << "; params: " << parameters << "; optimizer position: ";
            if (hasPosition)
              text << position;
            else
              text << "unkown";
            text << "; metric value: ";
            if (hasValue)
              text << value;
            else
              text << "unkown";
          }
          events::AlgorithmIterationEvent event(this, text.str());
          this->InvokeEvent(event);
        }

        void onGeneralOptimizerEvent(::itk::Object *caller, const ::itk::EventObject &event)
        {
          wrapEvent(caller, event, "internal optimizer event");
        }
        void onGeneralMetricEvent(::itk::Object *caller, const ::itk::EventObject &event)
        {
          wrapEvent(caller, event, "internal metric event");
        }
        void onGeneralInterpolatorEvent(::itk::Object *caller, const ::itk::EventObject &event)
        {
          wrapEvent(caller, event, "internal interpolator event");
        }
        void onGeneralTransformEvent(::itk::Object *caller, const ::itk::EventObject &event)
        {
          wrapEvent(caller, event, "internal transform event");
        }
        void onGeneralRegistrationMethodEvent(::itk::Object *caller, const ::itk::EventObject &event)
        {
          wrapEvent(caller, event, "internal registration method event");
        }

        /** A component that is being withdrawn is no longer observed. */
        void onInterpolatorChange(const ::itk::EventObject &event) { releaseOnUnregister(event, m_spInterpolatorSentinel); }
        void onOptimizerChange(const ::itk::EventObject &event) { releaseOnUnregister(event, m_spOptimizerSentinel); }
        void onMetricChange(const ::itk::EventObject &event) { releaseOnUnregister(event, m_spMetricSentinel); }
        void onTransformChange(const ::itk::EventObject &event) { releaseOnUnregister(event, m_spTransformSentinel); }

        template <class TPointer>
        static void releaseOnUnregister(const ::itk::EventObject &event, TPointer &reference)
        {
          if (events::UnregisterAlgorithmComponentEvent().CheckEvent(&event))
            reference = nullptr;
        }

        void fireAlgorithmEvent(const std::string &comment)
        {
          events::AlgorithmEvent event(this, comment);
          this->InvokeEvent(event);
        }

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          ImageRegistrationAlgorithmBase<TMovingImage, TTargetImage>::PrintSelf(os, indent);
          MaskBaseType::PrintSelf(os, indent);
          TransformParametersType current;
          {
            std::lock_guard<std::mutex> lock(m_IterationMutex);
            current = m_CurrentTransformParameters;
          }
          os << indent << "Current itertation count: " << m_CurrentIterationCount.load() << std::endl;
          os << indent << "Current transform parameters: " << current << std::endl;
          os << indent << "Finalized transform parameters: " << m_FinalizedTransformParameters << std::endl;
          os << indent << "Finalized registration: ";
          if (m_spFinalizedRegistration.IsNotNull())
            m_spFinalizedRegistration->Print(os, 0);
          else
            os << "(null)" << std::endl;
        }

        /** Counted by the iteration observer, reset per level; atomic so that
         *  other threads may read it while a determination runs. */
        std::atomic<IterationCountType> m_CurrentIterationCount{ 0 };
        /** Guards the count's updates together with the current parameters. */
        mutable std::mutex m_IterationMutex;
        TransformParametersType m_CurrentTransformParameters;
        TransformParametersType m_FinalizedTransformParameters;

        /** The method of the latest preparation, for another thread (a stop):
         *  a reference taken under the lock that guards its replacement. */
        InternalRegistrationMethodPointer getCurrentInternalRegistrationMethod() const
        {
          std::lock_guard<std::mutex> lock(m_MethodMutex);
          return m_spInternalRegistrationMethod;
        }

        InternalRegistrationMethodPointer m_spInternalRegistrationMethod;
        mutable std::mutex m_MethodMutex;

      private:
        using PreCachedKernelType = ::cvn::core::PreCachedRegistrationKernel<TargetDimensions, MovingDimensions>;
        using KernelBasePointer = typename ::cvn::core::RegistrationKernelBase<MovingDimensions, TargetDimensions>::Pointer;

        /** A clone of the transform model carrying the given parameters, in a
         *  pre-cached kernel (target to moving). */
        typename PreCachedKernelType::Pointer createPreCachedKernel(const TransformParametersType &parameters,
                                                                    const char *kind) const
        {
          const auto *model = this->getTransformModel();
          if (!model)
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine interim registration. No transform model present on "
                                      "internal level (getTransformInternal(). Pleas ensure proper setup of "
                                      "algorithm.");
          typename PreCachedKernelType::TransformPointer clone =
            dynamic_cast<typename PreCachedKernelType::TransformType *>(model->Clone().GetPointer());
          if (clone.IsNull())
          {
            std::ostringstream modelText;
            model->Print(modelText);
            cvnExceptionInstanceMacro(AlgorithmException,
                                      "Error. Cannot determine " << kind
                                                                 << " registration. Unable to clone transform model. "
                                                                    "Current model: "
                                                                 << modelText.str());
          }
          clone->SetParametersByValue(parameters);
          typename PreCachedKernelType::Pointer kernel = PreCachedKernelType::New();
          kernel->setTransformModel(clone);
          return kernel;
        }

        static KernelBasePointer generateDirectKernel(const PreCachedKernelType &inverseKernel,
                                                      const MovingRepresentationDescriptorType *pMovingRepresentation)
        {
          using GeneratorType = ::cvn::core::InverseRegistrationKernelGenerator<TargetDimensions, MovingDimensions>;
          typename GeneratorType::Pointer generator = GeneratorType::New();
          const auto representation = inverseKernel.getLargestPossibleRepresentation();
          return generator->generateInverse(inverseKernel, representation.GetPointer(), pMovingRepresentation);
        }

        void tagRegistration(RegistrationType &registration) const
        {
          auto tags = registration.getTagValues();
          tags["AlgorithmUID"] = this->getUID()->toStr();
          registration.setTagValues(tags);
        }

        void wrapEvent(::itk::Object *caller, const ::itk::EventObject &event, const char *comment)
        {
          events::AlgorithmWrapperEvent wrapper(event, caller, comment);
          this->InvokeEvent(wrapper);
        }

        /** Observers on the components are added once and kept by their
         *  sentinels; the registration method is new in every preparation, so
         *  its observer is added every time and lives with the method. */
        void attachObservers()
        {
          using CommandType = ::itk::MemberCommand<Self>;
          auto makeCommand = [this](void (Self::*callback)(::itk::Object *, const ::itk::EventObject &)) {
            typename CommandType::Pointer command = CommandType::New();
            command->SetCallbackFunction(this, callback);
            return command;
          };
          ::itk::Object *optimizer = this->m_spOptimizerControl->getSVNLOptimizer();
          if (m_spIterationSentinel.IsNull())
            m_spIterationSentinel = ::cvn::core::ObserverSentinel::New(optimizer, ::itk::IterationEvent(),
                                                                      makeCommand(&Self::onIterationEvent));
          if (m_spOptimizerSentinel.IsNull())
            m_spOptimizerSentinel = ::cvn::core::ObserverSentinel::New(optimizer, ::itk::AnyEvent(),
                                                                      makeCommand(&Self::onGeneralOptimizerEvent));
          if (m_spMetricSentinel.IsNull())
            m_spMetricSentinel = ::cvn::core::ObserverSentinel::New(this->m_spMetricControl->getImageToImageMetric(),
                                                                   ::itk::AnyEvent(),
                                                                   makeCommand(&Self::onGeneralMetricEvent));
          if (m_spInterpolatorSentinel.IsNull())
            m_spInterpolatorSentinel = ::cvn::core::ObserverSentinel::New(
              this->m_spInterpolator, ::itk::AnyEvent(), makeCommand(&Self::onGeneralInterpolatorEvent));
          if (m_spTransformSentinel.IsNull())
            m_spTransformSentinel = ::cvn::core::ObserverSentinel::New(
              this->getTransformModel(), ::itk::AnyEvent(), makeCommand(&Self::onGeneralTransformEvent));
          m_spInternalRegistrationMethod->AddObserver(::itk::AnyEvent(),
                                                      makeCommand(&Self::onGeneralRegistrationMethodEvent));
        }

        /** The bounding region of the mask in the image, cropped to the image;
         *  on overlap the extracted region replaces the internal image.
         *  Returns the report text of this side. */
        template <class TImage, class TMaskPointer, class TInternalPointer>
        static std::string cropToMask(const TMaskPointer &mask,
                                      const typename TImage::ConstPointer &image,
                                      TInternalPointer &internalImage,
                                      const char *side,
                                      const char *sideLower)
        {
          std::ostringstream text;
          if (mask.IsNull())
          {
            text << side << " mask: none -> use complete " << sideLower << " image.";
            return text.str();
          }
          typename TImage::RegionType region;
          MaskBoundingBoxHelper<TImage::ImageDimension>::computeBoundingImageRegion(mask, image, region);
          if (!region.Crop(image->GetLargestPossibleRegion()))
          {
            text << side << " mask: set, but invalid (not within the bufferd " << sideLower << " image) -> use complete "
                 << sideLower << " image.";
            return text.str();
          }
          text << side << " mask: set -> " << sideLower << " image space region is set to: " << std::endl << region;
          using ExtractType = ::itk::ExtractImageFilter<TImage, TImage>;
          typename ExtractType::Pointer extract = ExtractType::New();
          extract->SetExtractionRegion(region);
          extract->SetInput(image);
          extract->Update();
          typename TImage::Pointer output = extract->GetOutput();
          output->DisconnectPipeline();
          internalImage = output.GetPointer();
          return text.str();
        }

        typename RegistrationType::Pointer m_spFinalizedRegistration;
        bool m_CropInputImagesByMask = true;
        bool m_ComputeFinalMetricValue = false;
        /** False while a determination has not restored the configuration. */
        bool m_ConfigurationRestored = true;

        MovingImageConstPointer m_spInternalMovingImage;
        TargetImageConstPointer m_spInternalTargetImage;
        MovingMaskBaseConstPointer m_spInternalMovingMask;
        TargetMaskBaseConstPointer m_spInternalTargetMask;

        // Declared after everything they observe is reachable from here and
        // released (in reverse order) before the policies give up the
        // components: a component that outlives the algorithm no longer calls
        // back into it.
        ::cvn::core::ObserverSentinel::Pointer m_spIterationSentinel;
        ::cvn::core::ObserverSentinel::Pointer m_spOptimizerSentinel;
        ::cvn::core::ObserverSentinel::Pointer m_spMetricSentinel;
        ::cvn::core::ObserverSentinel::Pointer m_spInterpolatorSentinel;
        ::cvn::core::ObserverSentinel::Pointer m_spTransformSentinel;

        ITKImageRegistrationAlgorithm(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
