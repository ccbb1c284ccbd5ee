/*
 * Guards optional optimizer features: each public call asks the matching capability method first
 * and reaches the do...() implementation only if the feature is offered. Otherwise the caller gets
 * a neutral result.
 */
#include "cvnOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    OptimizerControlInterface::OptimizerControlInterface() = default;
    OptimizerControlInterface::~OptimizerControlInterface() = default;

    // False can mean that stopping is not supported or that doStop() itself returned false.
    bool OptimizerControlInterface::stop() { return isStoppable() ? doStop() : false; }

    OptimizerControlInterface::IterationCountType OptimizerControlInterface::getCurrentIteration() const
    {
      return hasIterationCount() ? doGetCurrentIteration() : 0;
    }

    OptimizerControlInterface::IterationCountType OptimizerControlInterface::getMaxIterations() const
    {
      return hasMaxIterationCount() ? doGetMaxIterations() : 0;
    }

    OptimizerControlInterface::OptimizerMeasureType OptimizerControlInterface::getCurrentValue() const
    {
      // The fallback is a value-initialised measure, so callers that must tell it from a real
      // value need hasCurrentValue().
      return hasCurrentValue() ? doGetCurrentValue() : OptimizerMeasureType();
    }

    OptimizerControlInterface::OptimizerPositionType OptimizerControlInterface::getCurrentPosition() const
    {
      return hasCurrentPosition() ? doGetCurrentPosition() : OptimizerPositionType();
    }

    OptimizerControlInterface::OptimizerScalesType OptimizerControlInterface::getScales() const
    {
      return hasScales() ? doGetScales() : OptimizerScalesType();
    }
  } // namespace algorithm
} // namespace cvn
