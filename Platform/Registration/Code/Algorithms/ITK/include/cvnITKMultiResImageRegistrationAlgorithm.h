/*
 * Runs an ITK registration level by level and keeps its own record of the level in progress. Each
 * preparation step first runs the base's step and then adds the pyramid part: check, prepare,
 * connect, pass the schedules, finish. While the method runs, its iteration events arrive in
 * onLevelEvent, which closes the books on the previous level, resets the iteration state shared
 * with the base and announces the next level. The iteration lock protects that shared state, and
 * the level number is atomic so that it can be read without a lock.
 */
#ifndef cvnITKMultiResImageRegistrationAlgorithm_h
#define cvnITKMultiResImageRegistrationAlgorithm_h

#include <mutex>
#include <sstream>

#include "itkMultiResolutionImageRegistrationMethod.h"

#include "cvnITKImageRegistrationAlgorithm.h"
#include "cvnModifiableMultiResImageRegistrationAlgorithmBase.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The ITK image registration algorithm over a resolution pyramid: hands
       *  the schedules and the two pyramids to the ITK multi-resolution method,
       *  counts and reports the levels while the method runs and calls
       *  doInterLevelSetup at the start of every level. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TMetricPolicy,
                class TOptimizerPolicy,
                class TTransformPolicy,
                class TPyramidesPolicy,
                class TInternalRegistrationMethod =
                  ::itk::MultiResolutionImageRegistrationMethod<TTargetImage, TMovingImage>>
      class ITKMultiResImageRegistrationAlgorithm
        : public ITKImageRegistrationAlgorithm<TMovingImage,
                                              TTargetImage,
                                              TIdentificationPolicy,
                                              TInterpolatorPolicy,
                                              TMetricPolicy,
                                              TOptimizerPolicy,
                                              TTransformPolicy,
                                              TInternalRegistrationMethod>,
          public ModifiableMultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>
      {
      public:
        using Self = ITKMultiResImageRegistrationAlgorithm<TMovingImage,
                                                           TTargetImage,
                                                           TIdentificationPolicy,
                                                           TInterpolatorPolicy,
                                                           TMetricPolicy,
                                                           TOptimizerPolicy,
                                                           TTransformPolicy,
                                                           TPyramidesPolicy,
                                                           TInternalRegistrationMethod>;
        using Superclass = ITKImageRegistrationAlgorithm<TMovingImage,
                                                         TTargetImage,
                                                         TIdentificationPolicy,
                                                         TInterpolatorPolicy,
                                                         TMetricPolicy,
                                                         TOptimizerPolicy,
                                                         TTransformPolicy,
                                                         TInternalRegistrationMethod>;
        using MultiResBaseType = ModifiableMultiResImageRegistrationAlgorithmBase<TMovingImage, TTargetImage, TPyramidesPolicy>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::TransformParametersType;

        itkTypeMacro(ITKMultiResImageRegistrationAlgorithm, ITKImageRegistrationAlgorithm);

        bool hasLevelCount() const override { return true; }

      protected:
        ITKMultiResImageRegistrationAlgorithm() = default;
        ~ITKMultiResImageRegistrationAlgorithm() override = default;

        // Zero-based, and still at the last level started once the run has ended. The atomic load
        // lets another thread ask during a run without waiting for the observer's locks.
        unsigned int doGetCurrentLevel() const override { return m_CurrentLevel.load(); }

        /** Called at the start of every level, the first one included, with the
         *  current level already at the level about to run. */
        virtual void doInterLevelSetup() {}

        bool registrationIsOutdated() const override
        {
          // The base decides first, and a true answer returns before doGetRegistration is
          // dereferenced.
          if (Superclass::registrationIsOutdated())
            return true;
          // A pyramid changed after the registration was made invalidates it: with the
          // registration stamped 200 and the target pyramid 210, the result is outdated. Equal
          // stamps count as up to date.
          const auto registrationTime = this->doGetRegistration()->GetMTime();
          return registrationTime < this->getTargetPyramideMTime() ||
                 registrationTime < this->getMovingPyramideMTime();
        }

        /** Also ends the method's loop over the levels. */
        bool doStopAlgorithm() override
        {
          // The method is told first. If the optimizer stopped before the method knew of the
          // request, the method could take that for the normal end of a level and start the next
          // one.
          if (auto method = this->getCurrentInternalRegistrationMethod())
            method->StopRegistration();
          // Stopping the method alone does not interrupt the level in progress, because ITK looks
          // at its stop request between levels; the optimizer has to be stopped as well.
          if (this->m_spOptimizerControl.IsNotNull())
            static_cast<OptimizerControlInterface *>(this->m_spOptimizerControl.GetPointer())->stop();
          // The request counts as accepted even when there was no method or no optimizer control
          // to pass it to.
          return true;
        }

        void prepareAlgorithm() override
        {
          // Checked ahead of the resets, so a start refused here leaves the level number of the
          // previous run readable.
          this->prepCheckValidity();
          m_CurrentLevel = 0;
          // Both level fields must be reset for every run. A flag left false would make the first
          // event report a finished level that never ran and start the count at 1.
          m_IsFirstLevel = true;
          Superclass::prepareAlgorithm();

          using CommandType = ::itk::MemberCommand<Self>;
          // The command keeps a plain pointer to this algorithm, not a reference, so the observer
          // does not form an ownership cycle that would keep the algorithm alive.
          typename CommandType::Pointer onLevel = CommandType::New();
          onLevel->SetCallbackFunction(this, &Self::onLevelEvent);
          // Attached after the base's preparation and the resets above, so the first level event
          // finds the counters at their starting values. The multi-resolution method sends this
          // event once per level, unlike an optimizer, which sends it once per step.
          this->m_spInternalRegistrationMethod->AddObserver(::itk::IterationEvent(), onLevel);
        }

        void prepCheckValidity() override
        {
          // The general requirements are tested before the pyramids. Rejecting a missing pyramid
          // here keeps a null pointer from reaching the ITK method in prepAssembleSubComponents.
          Superclass::prepCheckValidity();
          if (this->m_spMovingPyramide.IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no moving image pyramide available.");
          if (this->m_spTargetPyramide.IsNull())
            cvnExceptionInstanceMacro(AlgorithmException, "Cannot start algorithm; no target image pyramide available.");
        }

        void prepPrepareSubComponents() override
        {
          Superclass::prepPrepareSubComponents();
          this->preparePyramides();
        }

        void prepAssembleSubComponents() override
        {
          Superclass::prepAssembleSubComponents();
          // The target image plays the part of ITK's fixed image, so the target pyramid goes to
          // the fixed side in the next call.
          this->m_spInternalRegistrationMethod->SetMovingImagePyramid(this->m_spMovingPyramide);
          this->m_spInternalRegistrationMethod->SetFixedImagePyramid(this->m_spTargetPyramide);
        }

        void prepSetInternalInputData() override
        {
          Superclass::prepSetInternalInputData();
          this->fireAlgorithmEvent("Pass resolution schedules to itk registration method.");
          // The target schedule must come first, as ITK expects fixed before moving; both have the
          // same type, so a swap would compile unnoticed. Each row is one level and holds a shrink
          // factor per dimension. Both schedules need the same number of rows, which becomes the
          // level count: three rows with factors 4, 2 and 1 give three levels from coarse to fine.
          this->m_spInternalRegistrationMethod->SetSchedules(this->getTargetSchedule(), this->getMovingSchedule());
        }

        void prepFinalizePreparation() override
        {
          Superclass::prepFinalizePreparation();
          // Follows the base's final step, when the pyramids are already connected to the method.
          this->preparePyramidesAfterAssembly();
        }

        /** At the start of every level: reports the finished level (not at the
         *  first one), then "New Level #k"; the event and doInterLevelSetup
         *  come after both locks are released. */
        void onLevelEvent(::itk::Object *, const ::itk::EventObject &event)
        {
          // Accepts iteration events and types derived from them, and ignores others.
          if (!::itk::IterationEvent().CheckEvent(&event))
            return;

          // Declared outside the locked block because the text is put together under the locks but
          // sent after their release.
          std::ostringstream text;
          {
            // The iteration lock covers the count and parameters that are rewritten below. Keep
            // the order, iteration before level: code taking the two the other way round could
            // deadlock with this method.
            std::lock_guard<std::mutex> iterationLock(this->m_IterationMutex);
            std::lock_guard<std::mutex> levelLock(m_LevelMutex);
            // The event comes at the start of a level, so the first one has nothing to report as
            // finished. For three levels the texts announce #0, then the end of level 0 and #1,
            // then the end of level 1 and #2. No further start follows the last level, so its end
            // is not reported here.
            if (m_IsFirstLevel)
              m_IsFirstLevel = false;
            else
            {
              // All values of the finished level are read before anything is written, so an
              // exception from one of these calls leaves the level number, iteration count and
              // stored parameters as they were.
              const TransformParametersType parameters = this->getTransformModel()->GetParameters();
              const auto *control = this->m_spOptimizerControl.GetPointer();
              const bool hasPosition = control->hasCurrentPosition();
              const bool hasValue = control->hasCurrentValue();
              const double value = control->getCurrentMeasure();
              ++m_CurrentLevel;
              // Iterations are counted per level, so the count starts again from zero together
              // with the new level number. The parameters kept next to it are the ones the
              // finished level arrived at.
              this->m_CurrentIterationCount = 0;
              this->m_CurrentTransformParameters = parameters;
              text << "Resolution level finished: final level params: ";
              if (hasPosition)
                text << parameters;
              else
                text << "unkown";
              text << "; final level metric value: ";
              if (hasValue)
                text << value;
              else
                text << "unkown";
              text << std::endl;
            }
            text << "New Level #" << m_CurrentLevel.load();
          }
          // Observers run without the locks held, so they may query the algorithm; std::mutex is
          // not recursive, and a query that takes the iteration lock would otherwise block on its
          // own thread.
          events::AlgorithmResolutionLevelEvent levelEvent(this, text.str());
          this->InvokeEvent(levelEvent);
          // Runs after observers have heard of the new level and before the observer returns to
          // the ITK method, so an override can still adjust components for the level about to run.
          this->doInterLevelSetup();
        }

        void onTargetImagePyramideChange(const ::itk::EventObject &event) override
        {
          Superclass::releaseOnUnregister(event, m_spInternalTargetPyramide);
        }

        void onMovingImagePyramideChange(const ::itk::EventObject &event) override
        {
          Superclass::releaseOnUnregister(event, m_spInternalMovingPyramide);
        }

        void PrintSelf(std::ostream &os, ::itk::Indent indent) const override
        {
          Superclass::PrintSelf(os, indent);
          os << indent << "Current level count: " << m_CurrentLevel.load() << std::endl;
        }

      private:
        // Written by prepareAlgorithm and the level observer; atomic because doGetCurrentLevel and
        // PrintSelf read it without a lock.
        std::atomic<unsigned int> m_CurrentLevel{ 0 };
        // Not atomic: prepareAlgorithm sets it before attaching the observer, which then reads and
        // clears it under both locks.
        bool m_IsFirstLevel = true;
        /** Taken only by the level observer, always after the iteration lock. */
        std::mutex m_LevelMutex;
        typename TPyramidesPolicy::TargetImagePyramideBaseType::Pointer m_spInternalTargetPyramide;
        typename TPyramidesPolicy::MovingImagePyramideBaseType::Pointer m_spInternalMovingPyramide;

        ITKMultiResImageRegistrationAlgorithm(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
