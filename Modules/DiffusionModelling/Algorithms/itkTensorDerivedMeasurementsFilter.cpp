// The tensor measures' instance, compiled on its own with the options its
// eigen-analyses run fastest with (CMakeLists.txt); its header declares it extern.
#include "itkTensorDerivedMeasurementsFilter.h"

namespace itk
{
  template class TensorDerivedMeasurementsFilter<float>;
} // namespace itk
