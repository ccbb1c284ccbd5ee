#ifndef vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy_h
#define vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy_h

#include <string>

#include "cvnUID.h"

namespace cvn
{
  namespace algorithm
  {
    /** Identity of the default multi-modal rigid algorithm: a new UID on
     *  every call ("org.vorn", "MultiModal.rigid.default", "1.0.0", the
     *  library's build tag) and its profile text. */
    class vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy
    {
    public:
      static ::cvn::algorithm::UID::Pointer UID();
      static std::string ProfileText();

    protected:
      vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy() = default;
      ~vornMultiModalRigidDefaultRegistrationAlgorithmUIDPolicy() = default;
    };
  } // namespace algorithm
} // namespace cvn

#endif
