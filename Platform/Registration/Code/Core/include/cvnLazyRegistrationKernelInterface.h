#ifndef cvnLazyRegistrationKernelInterface_h
#define cvnLazyRegistrationKernelInterface_h

#include "cvnTransformGenerationFunctor.h"

namespace cvn
{
  namespace core
  {
    /** Kernels that generate their transform with a functor on first use. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class LazyRegistrationKernelInterface
    {
    public:
      using TransformGenerationFunctorType =
        functors::TransformGenerationFunctor<VInputDimensions, VOutputDimensions>;

      virtual void setTransformFunctor(const TransformGenerationFunctorType *functor) = 0;
      virtual const TransformGenerationFunctorType *getTransformFunctor() const = 0;

      virtual ~LazyRegistrationKernelInterface() = default;
    };
  } // namespace core
} // namespace cvn

#endif
