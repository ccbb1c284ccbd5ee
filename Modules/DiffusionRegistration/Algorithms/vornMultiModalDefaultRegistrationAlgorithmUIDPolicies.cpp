/*
 * Gives the rigid and the affine default algorithm their identities. Each UID combines a fixed
 * namespace, name and version with the library's build tag, and each profile text comes from the
 * shared composer with its own description and model word. As the tag holds the build date and
 * time, UIDs differ between builds even when the version stays the same.
 */
#include "vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy.h"
#include "vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy.h"
#include "vornRegistrationAlgorithmBuildTag.h"

namespace cvn
{
  namespace algorithm
  {
    UID::Pointer vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy::UID()
    {
      return ::cvn::algorithm::UID::New("org.vorn", "MultiModal.rigid.default", "1.0.0", vorn::GetRegistrationAlgorithmBuildTag());
    }

    std::string vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy::ProfileText()
    {
      return vorn::ComposeDefaultRegistrationAlgorithmProfile(
        "Algorithm is used as default solution for multimodal rigid problem statements in KEBO. Uses 3 Resolution "
        "levels. By default initializes via image centers.",
        "rigid");
    }

    UID::Pointer vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy::UID()
    {
      return ::cvn::algorithm::UID::New("org.vorn", "MultiModal.affine.default", "1.0.0", vorn::GetRegistrationAlgorithmBuildTag());
    }

    std::string vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy::ProfileText()
    {
      // The adjacent literals form one argument; the space ending the first keeps "shearing)" and
      // "problem" apart.
      return vorn::ComposeDefaultRegistrationAlgorithmProfile(
        "Algorithm is used as default solution for multimodal affine 3D (translation, rotation, scaling, shearing) "
        "problem statements in KEBO. Uses 3 Resolution levels. By default initializes via image centers.",
        "affine");
    }
  } // namespace algorithm
} // namespace cvn
