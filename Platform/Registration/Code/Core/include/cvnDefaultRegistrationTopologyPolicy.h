#ifndef cvnDefaultRegistrationTopologyPolicy_h
#define cvnDefaultRegistrationTopologyPolicy_h

#include "cvnRegistrationKernelBase.h"

namespace cvn
{
  namespace core
  {
    /** The types of a registration between a moving and a target space:
     *  the direct kernel maps moving to target, the inverse kernel target to
     *  moving. Stateless. */
    template <unsigned int VMovingDimensions, unsigned int VTargetDimensions>
    class DefaultRegistrationTopologyPolicy
    {
    public:
      using DirectMappingType = RegistrationKernelBase<VMovingDimensions, VTargetDimensions>;
      using InverseMappingType = RegistrationKernelBase<VTargetDimensions, VMovingDimensions>;
      using MovingPointType = typename DirectMappingType::InputPointType;
      using TargetPointType = typename DirectMappingType::OutputPointType;
      using MovingRepresentationDescriptorType = FieldRepresentationDescriptor<VMovingDimensions>;
      using TargetRepresentationDescriptorType = FieldRepresentationDescriptor<VTargetDimensions>;

    protected:
      DefaultRegistrationTopologyPolicy() = default;
      ~DefaultRegistrationTopologyPolicy() = default;
    };
  } // namespace core
} // namespace cvn

#endif
