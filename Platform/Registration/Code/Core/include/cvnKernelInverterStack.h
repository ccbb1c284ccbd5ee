#ifndef cvnKernelInverterStack_h
#define cvnKernelInverterStack_h

#include "cvnFastLockedThreadingPolicy.h"
#include "cvnKernelInverterLoadPolicy.h"
#include "cvnServiceStack.h"
#include "cvnStaticServiceStack.h"

namespace cvn
{
  namespace core
  {
    /** The stack type of the kernel inverters and its process-wide facade. The
     *  3-D instance lives in libVornCVN. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    struct KernelInverterStack
    {
      using ProviderBaseType = RegistrationKernelInverterBase<VInputDimensions, VOutputDimensions>;
      using StackType = services::ServiceStack<ProviderBaseType,
                                               KernelInverterLoadPolicy<VInputDimensions, VOutputDimensions>,
                                               services::FastLockedThreadingPolicy>;
      using StaticStackType = services::StaticServiceStack<StackType,
                                                           services::DefaultSLStaticPolicy,
                                                           services::FastLockedThreadingStaticPolicy>;
    };
  } // namespace core
} // namespace cvn

#endif
