#include "cvnFieldRepresentationDescriptor.h"

namespace cvn
{
  namespace core
  {
    template class FieldRepresentationDescriptor<3>;
  } // namespace core
} // namespace cvn
