/*
 * Runs a registration algorithm whose prepare, run and finalize steps are functions that a test
 * can replace. The base class drives the protected overrides, which pass control to those
 * functions; finalization then stores the registration that registration() and doGetRegistration()
 * hand out. Stop requests and changes to the Stopping state are counted apart, in atomics, so that
 * a test can read them while the algorithm runs in another thread.
 */
#ifndef cvnTestFakeIterativeAlgorithm_h
#define cvnTestFakeIterativeAlgorithm_h

#include <atomic>
#include <functional>

#include "cvnIterativeRegistrationAlgorithm.h"
#include "cvnPreCachedRegistrationKernel.h"

namespace cvn
{
  namespace testing
  {
    /** An iterative algorithm whose steps a test scripts. Its finalization
     *  builds an identity registration; onStateChange counts accepted stops. */
    class FakeIterativeAlgorithm : public algorithm::IterativeRegistrationAlgorithm<3, 3>
    {
    public:
      using Self = FakeIterativeAlgorithm;
      using Superclass = algorithm::IterativeRegistrationAlgorithm<3, 3>;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      itkTypeMacro(FakeIterativeAlgorithm, IterativeRegistrationAlgorithm);

      using Superclass::doDetermineRegistration;
      using Superclass::m_StopConditionDescription;

      // The three functions get the algorithm itself, so a test can reach its public members from
      // inside a step. They are plain members without a lock: set them before the algorithm
      // starts. An empty function would throw std::bad_function_call when its step is reached.
      std::function<void(Self &)> prepare = [](Self &) {};
      std::function<bool(Self &)> run = [](Self &) { return true; };
      std::function<void(Self &)> finalize = [](Self &) {};
      // The answer doStopAlgorithm() gives; with false a test plays an algorithm that refuses to
      // stop.
      std::atomic<bool> acceptStop{ true };
      std::atomic<int> stopRequests{ 0 };
      std::atomic<int> acceptedStops{ 0 };
      /** The representations the last interim request passed on. */
      mutable const MovingRepresentationDescriptorType *interimMoving = nullptr;
      // Both pointers are borrowed and hold no reference, so they are valid just as long as the
      // caller keeps the representations. They are mutable because the const
      // determineInterimRegistration() sets them.
      mutable const TargetRepresentationDescriptorType *interimTarget = nullptr;

      bool isReusable() const override { return true; }
      UIDPointer getUID() const override { return algorithm::UID::New("org.vorn", "fake", "1.0", "test").GetPointer(); }
      std::string getAlgorithmProfile() const override { return "<Profile></Profile>"; }
      std::string getAlgorithmDescription() const override { return "fake"; }
      bool isMovingRepresentationRequired() const override { return false; }
      bool isTargetRepresentationRequired() const override { return false; }
      bool hasIterationCount() const override { return false; }
      bool hasMaxIterationCount() const override { return false; }
      bool hasCurrentOptimizerValue() const override { return false; }
      bool isStoppable() const override { return true; }

      // Null until finalizeAlgorithm() has run once.
      RegistrationPointer registration() const { return m_Registration; }

    protected:
      FakeIterativeAlgorithm() = default;

      void configureAlgorithm() override {}
      RegistrationPointer doGetRegistration() const override { return m_Registration; }
      // The matching has... methods return false, so this zero and the values below carry no
      // progress information.
      IterationCountType doGetCurrentIteration() const override { return 0; }
      IterationCountType doGetMaxIterations() const override { return 0; }
      OptimizerMeasureType doGetCurrentOptimizerValue() const override { return OptimizerMeasureType(); }

      RegistrationPointer determineInterimRegistration(const MovingRepresentationDescriptorType *moving,
                                                       const TargetRepresentationDescriptorType *target) const override
      {
        interimMoving = moving;
        interimTarget = target;
        // No interim result is offered; the request leaves its trace in the two pointers alone.
        return nullptr;
      }

      void prepareAlgorithm() override { prepare(*this); }
      bool runAlgorithm() override { return run(*this); }

      void finalizeAlgorithm() override
      {
        // Runs before the new registration is stored, so the function still sees the one of the
        // previous run, or null in the first.
        finalize(*this);
        auto kernel = core::PreCachedRegistrationKernel<3, 3>::New();
        auto registration = RegistrationType::New();
        // One kernel serves both directions, which holds for a mapping that is its own inverse, as
        // the identity is.
        registration->setDirectMapping(kernel);
        registration->setInverseMapping(kernel);
        m_Registration = registration;
      }

      bool doStopAlgorithm() override
      {
        // Counted before the answer, so refused requests show up here too.
        ++stopRequests;
        return acceptStop;
      }

      void onStateChange(AlgorithmState::Type, AlgorithmState::Type newState) override
      {
        // Counts the state change and not the request: a request that leads to no Stopping state
        // leaves acceptedStops as it was.
        if (newState == AlgorithmState::Stopping)
          ++acceptedStops;
      }

    private:
      RegistrationPointer m_Registration;
    };
  } // namespace testing
} // namespace cvn

#endif
