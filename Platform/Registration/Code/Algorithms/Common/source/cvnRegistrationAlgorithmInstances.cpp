// The 3-D instances of the algorithm lifecycle templates live in libVornCVN once.
#include "cvnIterativeRegistrationAlgorithm.h"
#include "cvnRegistrationAlgorithm.h"

namespace cvn
{
  namespace algorithm
  {
    template class RegistrationAlgorithm<3, 3>;
    template class IterativeRegistrationAlgorithm<3, 3>;
  } // namespace algorithm
} // namespace cvn
