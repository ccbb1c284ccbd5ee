/*
 * Implements the non-abstract members of three control interfaces. The two optimizer interfaces
 * build their public answers from hooks that derived classes supply, while the metric interface
 * gets only its constructor and destructor. A request for the current value runs from
 * doGetCurrentValue through getCurrentMeasure to the derived doGetCurrentMeasure.
 */
#include "cvnITKOptimizerControlInterface.h"
#include "cvnITKSVMetricControlInterface.h"
#include "cvnITKSVNLOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      ITKOptimizerControlInterface::ITKOptimizerControlInterface() = default;
      ITKOptimizerControlInterface::~ITKOptimizerControlInterface() = default;

      const std::string ITKOptimizerControlInterface::getStopConditionDescription() const
      {
        // A null optimizer yields an empty description, so callers may ask before one exists.
        const OptimizerBaseType *optimizer = getOptimizer();
        return optimizer ? optimizer->GetStopConditionDescription() : std::string();
      }

      ITKSVNLOptimizerControlInterface::ITKSVNLOptimizerControlInterface() = default;
      ITKSVNLOptimizerControlInterface::~ITKSVNLOptimizerControlInterface() = default;

      ITKSVNLOptimizerControlInterface::SVNLMeasureType ITKSVNLOptimizerControlInterface::getCurrentMeasure() const
      {
        return doGetCurrentMeasure();
      }

      ITKSVNLOptimizerControlInterface::OptimizerMeasureType ITKSVNLOptimizerControlInterface::doGetCurrentValue() const
      {
        // Size first, then value: a measure of 2.5 gives one element holding 2.5.
        return OptimizerMeasureType(1, getCurrentMeasure());
      }

      ITKSVMetricControlInterface::ITKSVMetricControlInterface() = default;
      ITKSVMetricControlInterface::~ITKSVMetricControlInterface() = default;
    } // namespace itk
  } // namespace algorithm
} // namespace cvn
