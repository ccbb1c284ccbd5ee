/*
 * Binds the shared multi-modal algorithm template to an affine transform and the affine UID
 * policy, leaving only the image type open. The extern declarations keep including files from
 * instantiating the short and float versions themselves, so these link only against the explicit
 * definitions in the library; another image type is instantiated where it is used.
 */
#ifndef vornMultiModalAffineDefaultRegistrationAlgorithm_h
#define vornMultiModalAffineDefaultRegistrationAlgorithm_h

#include "itkImage.h"

#include "vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy.h"
#include "vornMultiModalDefaultRegistrationAlgorithm.h"

namespace vorn
{
  /** Multi-modal affine registration of two images of TImage. */
  template <class TImage>
  using MultiModalAffineDefaultRegistrationAlgorithm =
    MultiModalDefaultRegistrationAlgorithm<TImage,
                                           cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
                                           itk::AffineTransform<double, 3>>;

  // Compiled once, in libVornDiffusionRegistration.
  extern template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<short, 3>,
    cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
    itk::AffineTransform<double, 3>>;
  extern template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<float, 3>,
    cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
    itk::AffineTransform<double, 3>>;
} // namespace vorn

#endif
