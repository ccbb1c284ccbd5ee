#ifndef cvnITKEuler3DMattesMIMultiResRegistrationAlgorithm_h
#define cvnITKEuler3DMattesMIMultiResRegistrationAlgorithm_h

#include "cvnITKMattesMIMultiResRegistrationAlgorithm.h"

namespace cvn
{
  namespace algorithm
  {
    namespace boxed
    {
      /** The boxed rigid (Euler 3-D) Mattes / regular-step algorithm. */
      template <class TMovingImage,
                class TTargetImage,
                class TIdentificationPolicy,
                class TInterpolatorPolicy,
                class TPyramidesInitializationPolicy>
      using ITKEuler3DMattesMIMultiResRegistrationAlgorithm = ITKMattesMIMultiResRegistrationAlgorithm<TMovingImage,
                                                                                             TTargetImage,
                                                                                             TIdentificationPolicy,
                                                                                             TInterpolatorPolicy,
                                                                                             TPyramidesInitializationPolicy,
                                                                                             ::itk::Euler3DTransform<double>>;
    } // namespace boxed
  } // namespace algorithm
} // namespace cvn

#endif
