/*
 * Abstract read access to the registration and optimizer value an iterative algorithm has reached
 * so far. IterativeRegistrationAlgorithm implements both getters by forwarding to protected hooks
 * and leaves hasCurrentOptimizerValue() to its subclasses.
 */
#ifndef cvnInterimRegistrationResultAccessInterface_h
#define cvnInterimRegistrationResultAccessInterface_h

#include "cvnOptimizerControlInterface.h"
#include "cvnRegistrationAlgorithmInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Interim results of an iterative algorithm while it runs. */
      template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
      class InterimRegistrationResultAccessInterface
      {
      public:
        using RegistrationPointer =
          typename RegistrationAlgorithmInterface<VMovingDimensions, VTargetDimensions>::RegistrationPointer;
        using MovingRepresentationDescriptorType = ::cvn::core::FieldRepresentationDescriptor<VMovingDimensions>;
        using TargetRepresentationDescriptorType = ::cvn::core::FieldRepresentationDescriptor<VTargetDimensions>;
        using OptimizerMeasureType = OptimizerControlInterface::OptimizerMeasureType;

        // In IterativeRegistrationAlgorithm a null descriptor is replaced by the algorithm's own
        // moving or target representation, each independently of the other.
        virtual RegistrationPointer getInterimRegistration(
          const MovingRepresentationDescriptorType *pMovingRepresentation,
          const TargetRepresentationDescriptorType *pTargetRepresentation) const = 0;
        virtual bool hasCurrentOptimizerValue() const = 0;
        // IterativeRegistrationAlgorithm returns a default-constructed measure when
        // hasCurrentOptimizerValue() is false, so check that first to tell it from a real value.
        virtual OptimizerMeasureType getCurrentOptimizerValue() const = 0;

        virtual ~InterimRegistrationResultAccessInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
