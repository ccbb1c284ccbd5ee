#ifndef cvnIterativeRegistrationAlgorithm_h
#define cvnIterativeRegistrationAlgorithm_h

#include <string>

#include "cvnInterimRegistrationResultAccessInterface.h"
#include "cvnIterativeAlgorithmBase.h"
#include "cvnRegistrationAlgorithm.h"
#include "cvnStoppableAlgorithmInterface.h"

namespace cvn
{
  namespace algorithm
  {
    /** The iterative lifecycle: Initializing (1), preparation, Running (2),
     *  optimization, Stopped (4), Finalizing (5), Finalized (6); an exception
     *  in preparation or run leaves Idle (0), in finalization Stopped (4).
     *
     *  Stop requests come from other threads without a lock. The state is
     *  atomic: a stop writes Stopping (3) only by compare-and-set from 1 or 2,
     *  after doStopAlgorithm accepted it, and the determination moves 1 -> 2
     *  and 2 -> 4 by compare-and-set; when that fails a stop was accepted and
     *  the determination takes the abort path ("aborted by user"). So a stop
     *  never overwrites a later state and is never lost. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class IterativeRegistrationAlgorithm
      : public RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>,
        public IterativeAlgorithmBase,
        public facet::InterimRegistrationResultAccessInterface<VMovingDimensions, VTargetDimensions>,
        public facet::StoppableAlgorithmInterface
    {
    public:
      using Self = IterativeRegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Superclass = RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using InterimInterfaceType = facet::InterimRegistrationResultAccessInterface<VMovingDimensions, VTargetDimensions>;

      itkTypeMacro(IterativeRegistrationAlgorithm, RegistrationAlgorithm);

      using typename Superclass::RegistrationPointer;
      using typename Superclass::MovingRepresentationDescriptorType;
      using typename Superclass::TargetRepresentationDescriptorType;
      using typename InterimInterfaceType::OptimizerMeasureType;
      using AlgorithmState = RegistrationAlgorithmBase::AlgorithmState;
      using AlgorithmType = RegistrationAlgorithmBase::AlgorithmType;

      AlgorithmType::Type getAlgorithmType() const override { return AlgorithmType::Iterative; }

      RegistrationPointer getInterimRegistration(const MovingRepresentationDescriptorType *pMovingRepresentation,
                                                 const TargetRepresentationDescriptorType *pTargetRepresentation) const override
      {
        const MovingRepresentationDescriptorType *moving =
          pMovingRepresentation ? pMovingRepresentation : this->getMovingRepresentation();
        const TargetRepresentationDescriptorType *target =
          pTargetRepresentation ? pTargetRepresentation : this->getTargetRepresentation();
        return this->determineInterimRegistration(moving, target);
      }

      OptimizerMeasureType getCurrentOptimizerValue() const override
      {
        OptimizerMeasureType result;
        if (this->hasCurrentOptimizerValue())
          result = this->doGetCurrentOptimizerValue();
        return result;
      }

      /** True when the algorithm is stopped, stopping or past optimization;
       *  false when a stop was refused or there is nothing to stop (idle). */
      bool stopAlgorithm() override
      {
        for (;;)
        {
          const auto state = this->getCurrentState();
          if (state == AlgorithmState::Initializing || state == AlgorithmState::Running)
          {
            if (!this->doStopAlgorithm())
              return false;
            if (this->compareAndSetCurrentState(state, AlgorithmState::Stopping))
              return true;
            // The determination moved on meanwhile (1 -> 2, or past the run):
            // look again.
            continue;
          }
          if (state == AlgorithmState::Stopping || state == AlgorithmState::Stopped ||
              state == AlgorithmState::Finalizing)
            return true;
          return state == AlgorithmState::Finalized;
        }
      }

    protected:
      IterativeRegistrationAlgorithm() = default;
      ~IterativeRegistrationAlgorithm() override = default;

      bool doDetermineRegistration() override
      {
        this->setCurrentState(AlgorithmState::Initializing);
        this->InvokeEvent(events::InitializingAlgorithmEvent(nullptr, ""));

        try
        {
          this->prepareAlgorithm();
        }
        catch (...)
        {
          this->setCurrentState(AlgorithmState::Idle);
          throw;
        }

        if (!this->compareAndSetCurrentState(AlgorithmState::Initializing, AlgorithmState::Running))
          return abortDetermination();
        this->InvokeEvent(events::StartingAlgorithmEvent(nullptr, ""));

        bool completed = false;
        try
        {
          completed = this->runAlgorithm();
        }
        catch (...)
        {
          this->setCurrentState(AlgorithmState::Idle);
          throw;
        }

        if (!completed || !this->compareAndSetCurrentState(AlgorithmState::Running, AlgorithmState::Stopped))
          return abortDetermination();
        this->InvokeEvent(events::StoppedAlgorithmEvent(nullptr, m_StopConditionDescription));

        this->setCurrentState(AlgorithmState::Finalizing);
        this->InvokeEvent(events::FinalizingAlgorithmEvent(nullptr, ""));
        try
        {
          this->finalizeAlgorithm();
        }
        catch (...)
        {
          this->setCurrentState(AlgorithmState::Stopped);
          throw;
        }

        this->setCurrentState(AlgorithmState::Finalized);
        this->InvokeEvent(events::FinalizedAlgorithmEvent(nullptr, ""));
        return true;
      }

      virtual RegistrationPointer determineInterimRegistration(
        const MovingRepresentationDescriptorType *pMovingRepresentation,
        const TargetRepresentationDescriptorType *pTargetRepresentation) const = 0;

      virtual void prepareAlgorithm() = 0;
      /** True when the optimization ran to its end. */
      virtual bool runAlgorithm() = 0;
      virtual void finalizeAlgorithm() = 0;
      virtual OptimizerMeasureType doGetCurrentOptimizerValue() const = 0;
      /** True when the stop request was accepted. */
      virtual bool doStopAlgorithm() = 0;

      /** The optimizer's stop-condition text, set by the run step; the comment
       *  of the StoppedAlgorithmEvent after a completed run. */
      std::string m_StopConditionDescription;

    private:
      bool abortDetermination()
      {
        this->setCurrentState(AlgorithmState::Stopped);
        this->InvokeEvent(events::StoppedAlgorithmEvent(nullptr, "aborted by user"));
        return false;
      }

      IterativeRegistrationAlgorithm(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    extern template class IterativeRegistrationAlgorithm<3, 3>;
  } // namespace algorithm
} // namespace cvn

#endif
