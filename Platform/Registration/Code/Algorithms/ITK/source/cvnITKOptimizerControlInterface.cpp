/*
 * Implements the base optimizer control, whose stop description is fetched through the
 * getOptimizer hook at each call and not stored.
 */
#include "cvnITKOptimizerControlInterface.h"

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
        // The null test must precede the call; without an optimizer the text is empty.
        const OptimizerBaseType *optimizer = getOptimizer();
        return optimizer ? optimizer->GetStopConditionDescription() : std::string();
      }
    } // namespace itk
  } // namespace algorithm
} // namespace cvn
