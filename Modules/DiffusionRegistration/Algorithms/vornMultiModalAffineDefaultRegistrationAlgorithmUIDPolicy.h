#ifndef vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy_h
#define vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy_h

#include <string>

#include "cvnUID.h"

namespace cvn
{
  namespace algorithm
  {
    /** Identity of the default multi-modal affine algorithm: a new UID on
     *  every call ("org.vorn", "MultiModal.affine.default", "1.0.0", the
     *  library's build tag) and its profile text. */
    class vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      static ::cvn::algorithm::UID::Pointer UID();
      static std::string ProfileText();

    protected:
      vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vornMultiModalAffineDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace cvn

#endif
