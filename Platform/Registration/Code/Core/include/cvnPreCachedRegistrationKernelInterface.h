/*
 * Lets code hand a finished transform to a kernel without knowing its concrete class.
 */
#ifndef cvnPreCachedRegistrationKernelInterface_h
#define cvnPreCachedRegistrationKernelInterface_h

#include "itkTransform.h"

namespace cvn
{
  namespace core
  {
    /** Kernels that take a ready transform model. */
    template <unsigned int VInputDimensions, unsigned int VOutputDimensions>
    class PreCachedRegistrationKernelInterface
    {
    public:
      using TransformType = ::itk::Transform<double, VInputDimensions, VOutputDimensions>;

      // The implementer decides on ownership; PreCachedRegistrationKernel keeps a counted
      // reference and accepts null.
      virtual void setTransformModel(TransformType *pTransform) = 0;

      virtual ~PreCachedRegistrationKernelInterface() = default;
    };
  } // namespace core
} // namespace cvn

#endif
