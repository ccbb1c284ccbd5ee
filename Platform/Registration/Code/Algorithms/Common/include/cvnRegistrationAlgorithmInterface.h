/*
 * Gives callers access to an algorithm's registration and to the field representations of its two
 * spaces without knowing the concrete algorithm, with the dimensions of both spaces fixed at
 * compile time.
 */
#ifndef cvnRegistrationAlgorithmInterface_h
#define cvnRegistrationAlgorithmInterface_h

#include "cvnFieldRepresentationDescriptor.h"
#include "cvnRegistration.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** The registration of an algorithm and the field representations of its
       *  moving and target space. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class RegistrationAlgorithmInterface
      {
      public:
        using RegistrationType = ::cvn::core::Registration<VMovingDimensions, VTargetDimensions>;
        using RegistrationPointer = typename RegistrationType::Pointer;
        using MovingRepresentationDescriptorType = ::cvn::core::FieldRepresentationDescriptor<VMovingDimensions>;
        using TargetRepresentationDescriptorType = ::cvn::core::FieldRepresentationDescriptor<VTargetDimensions>;

        // Not const, because an implementation may have to compute the registration first; the
        // call can therefore take as long as a whole registration.
        virtual RegistrationPointer getRegistration() = 0;
        // Returned as a raw pointer that shares no ownership, unlike the registration; a caller
        // that keeps it longer should hold it in a smart pointer.
        virtual const MovingRepresentationDescriptorType *getMovingRepresentation() const = 0;
        virtual void setMovingRepresentation(const MovingRepresentationDescriptorType *pDescriptor) = 0;
        // Tells a caller whether a moving representation has to be set for this algorithm.
        virtual bool isMovingRepresentationRequired() const = 0;
        virtual const TargetRepresentationDescriptorType *getTargetRepresentation() const = 0;
        virtual void setTargetRepresentation(const TargetRepresentationDescriptorType *pDescriptor) = 0;
        virtual bool isTargetRepresentationRequired() const = 0;

        virtual ~RegistrationAlgorithmInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
