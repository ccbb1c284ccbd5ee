#include "cvnITKSVMetricControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      ITKSVMetricControlInterface::ITKSVMetricControlInterface() = default;
      ITKSVMetricControlInterface::~ITKSVMetricControlInterface() = default;
    } // namespace itk
  } // namespace algorithm
} // namespace cvn
