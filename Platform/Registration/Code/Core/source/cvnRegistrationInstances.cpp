// The 3-D instances of the kernel, functor and registration templates live in
// libVornCVN once, so every library shares one copy.
#include "cvnInvertingRegistrationKernel.h"
#include "cvnLazyRegistrationKernel.h"
#include "cvnNullRegistrationKernel.h"
#include "cvnPreCachedRegistrationKernel.h"
#include "cvnRegistration.h"
#include "cvnTransformGenerationFunctor.h"

namespace cvn
{
  namespace core
  {
    namespace functors
    {
      template class TransformGenerationFunctor<3, 3>;
    }
    template class PreCachedRegistrationKernel<3, 3>;
    template class LazyRegistrationKernel<3, 3>;
    template class InvertingRegistrationKernel<3, 3>;
    template class NullRegistrationKernel<3, 3>;
    template class Registration<3, 3, DefaultRegistrationTopologyPolicy>;
  } // namespace core
} // namespace cvn
