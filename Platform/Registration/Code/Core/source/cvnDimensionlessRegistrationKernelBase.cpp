/*
 * Defines the kernel base's defaulted constructor and destructor out of line, adding no further
 * work.
 */
#include "cvnDimensionlessRegistrationKernelBase.h"

namespace cvn
{
  namespace core
  {
    DimensionlessRegistrationKernelBase::DimensionlessRegistrationKernelBase() = default;
    DimensionlessRegistrationKernelBase::~DimensionlessRegistrationKernelBase() = default;
  } // namespace core
} // namespace cvn
