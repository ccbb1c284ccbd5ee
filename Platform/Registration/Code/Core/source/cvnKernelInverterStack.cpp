// The process-wide kernel-inverter stack of the 3-D kernels: its facade is
// compiled here only, so every library reaches the one stack.
#include "cvnKernelInverterStack.h"
#include "cvnStaticServiceStack.tpp"

namespace cvn
{
  namespace core
  {
    namespace services
    {
      template class StaticServiceStack<KernelInverterStack<3, 3>::StackType,
                                        DefaultSLStaticPolicy,
                                        FastLockedThreadingStaticPolicy>;
    } // namespace services
  } // namespace core
} // namespace cvn
