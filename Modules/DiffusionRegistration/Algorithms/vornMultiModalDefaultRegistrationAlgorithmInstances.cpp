// The three instances in use: affine on short images (head-motion
// correction), rigid and affine on float images (plug-in, app).
#include "vornMultiModalAffineDefaultRegistrationAlgorithm.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithm.h"

namespace vorn
{
  template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<short, 3>,
    cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
    itk::AffineTransform<double, 3>>;
  template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<float, 3>,
    cvn::algorithm::vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy,
    itk::AffineTransform<double, 3>>;
  template class MultiModalDefaultRegistrationAlgorithm<
    itk::Image<float, 3>,
    cvn::algorithm::vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy,
    itk::Euler3DTransform<double>>;
} // namespace vorn
