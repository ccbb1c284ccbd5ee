#ifndef cvnITKAffineMattesMIMultiResRegistrationAlgorithm_h
#define cvnITKAffineMattesMIMultiResRegistrationAlgorithm_h

#include "cvnITKMattesMIMultiResRegistrationAlgorithm.h"

namespace cvn
{
  namespace algorithm
  {
    namespace boxed
    {
      /** The boxed affine Mattes / regular-step algorithm. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TPyramidesInitializationPolicy>
      using ITKAffineMattesMIMultiResRegistrationAlgorithm = ITKMattesMIMultiResRegistrationAlgorithm<TMovingImage,
                                                                                             TTargetImage,
                                                                                             TIdentificationPolicy,
                                                                                             TInterpolatorPolicy,
                                                                                             TPyramidesInitializationPolicy,
                                                                                             ::itk::AffineTransform<double, 3>>;
    } // namespace boxed
  } // namespace algorithm
} // namespace cvn

#endif
