/*
 * Bridges a scalar optimizer measure to the general vector-valued interface, with both public
 * forms resting on the derived doGetCurrentMeasure.
 */
#include "cvnITKSVNLOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      ITKSVNLOptimizerControlInterface::ITKSVNLOptimizerControlInterface() = default;
      ITKSVNLOptimizerControlInterface::~ITKSVNLOptimizerControlInterface() = default;

      ITKSVNLOptimizerControlInterface::SVNLMeasureType ITKSVNLOptimizerControlInterface::getCurrentMeasure() const
      {
        return doGetCurrentMeasure();
      }

      ITKSVNLOptimizerControlInterface::OptimizerMeasureType ITKSVNLOptimizerControlInterface::doGetCurrentValue() const
      {
        // The arguments are count and value, so a measure of 0.75 becomes one element of 0.75.
        return OptimizerMeasureType(1, getCurrentMeasure());
      }
    } // namespace itk
  } // namespace algorithm
} // namespace cvn
