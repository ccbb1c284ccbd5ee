/*
 * Puts a capability check in front of the iteration counters: each getter asks its has...() method
 * first and answers 0 when the count is not offered.
 */
#include "cvnIterativeAlgorithmBase.h"

namespace cvn
{
  namespace algorithm
  {
    IterativeAlgorithmBase::IterativeAlgorithmBase() = default;
    IterativeAlgorithmBase::~IterativeAlgorithmBase() = default;

    IterativeAlgorithmBase::IterationCountType IterativeAlgorithmBase::getCurrentIteration() const
    {
      return hasIterationCount() ? doGetCurrentIteration() : 0;
    }

    IterativeAlgorithmBase::IterationCountType IterativeAlgorithmBase::getMaxIterations() const
    {
      return hasMaxIterationCount() ? doGetMaxIterations() : 0;
    }
  } // namespace algorithm
} // namespace cvn
