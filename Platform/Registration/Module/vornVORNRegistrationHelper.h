#ifndef vornVORNRegistrationHelper_h
#define vornVORNRegistrationHelper_h

#include "vornCVNRegistrationWrapper.h"

#include <itkScalableAffineTransform.h>

namespace vorn
{
  /** Questions about a wrapped registration. */
  class VORNRegistrationHelper
  {
  public:
    using AffineTransformType = itk::ScalableAffineTransform<double, 3>;

    /** The affine form of one kernel of the registration: with `inverse`
     *  false the direct kernel (moving space to target space), with true the
     *  inverse kernel (target to moving). A new transform holding that
     *  kernel's matrix and offset. Null when the wrapper, its registration
     *  or that kernel is missing, or the kernel's transform model has no
     *  matrix-offset form (a displacement field). */
    static AffineTransformType::Pointer getAffineMatrix(const CVNRegistrationWrapper *wrapper, bool inverse);
  };

  /** The same helper under the name some callers use. */
  using VornRegistrationHelper = VORNRegistrationHelper;
} // namespace vorn

#endif
