#ifndef vornMultiModalRigidDefaultRegistrationAlgorithm_h
#define vornMultiModalRigidDefaultRegistrationAlgorithm_h

#include "itkImage.h"

#include "vornMultiModalDefaultRegistrationAlgorithm.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy.h"

namespace vorn
{
  /** Multi-modal rigid (Euler 3-D) registration of two images of TImage. */
  template <class TImage>
  using MultiModalRigidDefaultRegistrationAlgorithm =
    MultiModalDefaultRegistrationAlgorithm<TImage,
                                           cvn::algorithm::vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy,
                                           itk::Euler3DTransform<double>>;

  // Compiled once, in libVornDiffusionRegistration.
  extern template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<float, 3>,
    cvn::algorithm::vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy,
    itk::Euler3DTransform<double>>;
} // namespace vorn

#endif
