/*
 * Delivers a registration on demand and recomputes it only when a subclass reports it outdated.
 * getRegistration checks under a mutex, announces the work with an event, runs
 * doDetermineRegistration and then returns what doGetRegistration holds. The representation
 * setters advance the ITK modification time and surround the change with hooks, which lets
 * subclasses compare times or react. Subclasses provide the computation, the storage of the result
 * and the default configuration.
 */
#ifndef cvnRegistrationAlgorithm_h
#define cvnRegistrationAlgorithm_h

#include <mutex>

#include "cvnAlgorithmEvents.h"
#include "cvnLogbook.h"
#include "cvnRegistrationAlgorithmBase.h"
#include "cvnRegistrationAlgorithmInterface.h"

namespace cvn
{
  namespace algorithm
  {
    /** A registration algorithm between a moving and a target space: holds the
     *  two field representations and hands out the registration, determining
     *  it first (under a non-recursive lock) when it is outdated. No hook,
     *  step or observer may call getRegistration on the same algorithm while a
     *  determination runs. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class RegistrationAlgorithm : public RegistrationAlgorithmBase,
                                  public facet::RegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>
    {
    public:
      using Self = RegistrationAlgorithm<VMovingDimensions, VTargetDimensions>;
      using Superclass = RegistrationAlgorithmBase;
      using Pointer = ::itk::SmartPointer<Self>;
      using ConstPointer = ::itk::SmartPointer<const Self>;
      using InterfaceType = facet::RegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>;

      itkTypeMacro(RegistrationAlgorithm, RegistrationAlgorithmBase);

      using typename InterfaceType::RegistrationType;
      using typename InterfaceType::RegistrationPointer;
      using typename InterfaceType::MovingRepresentationDescriptorType;
      using typename InterfaceType::TargetRepresentationDescriptorType;
      using MovingRepresentationDescriptorConstPointer = typename MovingRepresentationDescriptorType::ConstPointer;
      using TargetRepresentationDescriptorConstPointer = typename TargetRepresentationDescriptorType::ConstPointer;

      virtual unsigned int getMovingDimensions() const { return VMovingDimensions; }
      virtual unsigned int getTargetDimensions() const { return VTargetDimensions; }

      RegistrationPointer getRegistration() override
      {
        {
          // Callers arriving during a determination wait here and then repeat the check, so with
          // the default check a second caller finds the finished registration and does not compute
          // it again.
          std::lock_guard<std::mutex> lock(m_DeterminationMutex);
          if (this->registrationIsOutdated())
          {
            if (this->GetDebug())
              cvnLogInfoObjMacro("Registration is outdated. Redetermine registration.");
            // The event goes out whether or not debugging is on. Its observers run synchronously
            // in this thread, before the determination starts and with the mutex held.
            events::AlgorithmEvent event(this, "Registration is outdated. Redetermine registration.");
            this->InvokeEvent(event);
            // The result flag is not used: after an aborted determination the caller receives
            // whatever doGetRegistration holds, which may be null.
            this->doDetermineRegistration();
          }
        }
        return this->doGetRegistration();
      }

      const MovingRepresentationDescriptorType *getMovingRepresentation() const override
      {
        // The hook runs before the pointer is read, so a subclass can act ahead of every access.
        // The returned raw pointer adds no reference and is null until a representation is set.
        this->doBeforeGetMovingRepresentation();
        return m_MovingRepresentation.GetPointer();
      }

      void setMovingRepresentation(const MovingRepresentationDescriptorType *pDescriptor) override
      {
        // Setting the same descriptor again leaves the modification time alone and calls no hook,
        // so it does not make a registration look outdated to a time comparison.
        if (pDescriptor == m_MovingRepresentation.GetPointer())
          return;
        // The hook receives the new descriptor while the old one is still stored. Modified() also
        // comes before the assignment, so observers of the modified event still see the old
        // descriptor, whereas the hook after the change sees the new one.
        this->doBeforeSetMovingRepresentation(pDescriptor);
        this->Modified();
        m_MovingRepresentation = pDescriptor;
        this->doAfterSetMovingRepresentation();
      }

      const TargetRepresentationDescriptorType *getTargetRepresentation() const override
      {
        this->doBeforeGetTargetRepresentation();
        return m_TargetRepresentation.GetPointer();
      }

      void setTargetRepresentation(const TargetRepresentationDescriptorType *pDescriptor) override
      {
        // Follows the same order as the moving side: compare, hook, modification time, assignment,
        // hook. A null descriptor passes through the same steps and clears the stored one.
        if (pDescriptor == m_TargetRepresentation.GetPointer())
          return;
        this->doBeforeSetTargetRepresentation(pDescriptor);
        this->Modified();
        m_TargetRepresentation = pDescriptor;
        this->doAfterSetTargetRepresentation();
      }

    protected:
      RegistrationAlgorithm() = default;
      ~RegistrationAlgorithm() override = default;

      /** True when determined; false when the determination was aborted. */
      virtual bool doDetermineRegistration() = 0;

      /** Sets the algorithm's defaults. */
      virtual void configureAlgorithm() = 0;

      /** True while there is no registration; subclasses compare times. */
      virtual bool registrationIsOutdated() const { return this->doGetRegistration().IsNull(); }

      /** The registration last built; empty when none. */
      virtual RegistrationPointer doGetRegistration() const = 0;

      // The hooks are empty, so a subclass overrides just those it needs.
      virtual void doBeforeSetMovingRepresentation(const MovingRepresentationDescriptorType *) {}
      virtual void doAfterSetMovingRepresentation() {}
      virtual void doBeforeSetTargetRepresentation(const TargetRepresentationDescriptorType *) {}
      virtual void doAfterSetTargetRepresentation() {}
      virtual void doBeforeGetMovingRepresentation() const {}
      virtual void doBeforeGetTargetRepresentation() const {}

    private:
      MovingRepresentationDescriptorConstPointer m_MovingRepresentation;
      TargetRepresentationDescriptorConstPointer m_TargetRepresentation;
      std::mutex m_DeterminationMutex;

      RegistrationAlgorithm(const Self &) = delete;
      void operator=(const Self &) = delete;
    };

    // Keeps each including source file from instantiating the 3D/3D case itself; the program needs
    // one explicit instantiation definition of it. Other dimension pairs are instantiated where
    // they are used.
    extern template class RegistrationAlgorithm<3, 3>;
  } // namespace algorithm
} // namespace cvn

#endif
