#ifndef cvnOptimizerControlInterface_h
#define cvnOptimizerControlInterface_h

#include <string>
#include <vector>

#include "itkArray.h"

namespace cvn
{
  namespace algorithm
  {
    /** What an algorithm may ask of its optimizer, whatever the optimizer is.
     *  The public queries forward to the do... hooks when the capability is
     *  there, and answer empty (or 0, or false) otherwise. */
    class OptimizerControlInterface
    {
    public:
      using OptimizerMeasureType = std::vector<double>;
      using OptimizerPositionType = ::itk::Array<double>;
      using OptimizerScalesType = ::itk::Array<double>;
      using IterationCountType = unsigned long;

      virtual bool isStoppable() const = 0;
      virtual bool hasIterationCount() const = 0;
      virtual bool hasMaxIterationCount() const = 0;
      virtual bool canMinimize() const = 0;
      virtual bool canMaximize() const = 0;
      virtual bool getMinimize() const = 0;
      virtual bool getMaximize() const = 0;
      virtual void setMinimize(bool minimize) = 0;
      virtual void setMaximize(bool maximize) = 0;
      virtual bool hasCurrentValue() const = 0;
      virtual bool hasCurrentPosition() const = 0;
      virtual bool hasScales() const = 0;
      virtual const std::string getStopConditionDescription() const = 0;

      /** doStop() when the optimizer is stoppable, else false. */
      bool stop();
      IterationCountType getCurrentIteration() const;
      IterationCountType getMaxIterations() const;
      OptimizerMeasureType getCurrentValue() const;
      OptimizerPositionType getCurrentPosition() const;
      OptimizerScalesType getScales() const;

      virtual ~OptimizerControlInterface();

    protected:
      OptimizerControlInterface();

      virtual bool doStop() = 0;
      virtual IterationCountType doGetCurrentIteration() const = 0;
      virtual IterationCountType doGetMaxIterations() const = 0;
      virtual OptimizerMeasureType doGetCurrentValue() const = 0;
      virtual OptimizerPositionType doGetCurrentPosition() const = 0;
      virtual OptimizerScalesType doGetScales() const = 0;

    private:
      OptimizerControlInterface(const OptimizerControlInterface &) = delete;
      void operator=(const OptimizerControlInterface &) = delete;
    };
  } // namespace algorithm
} // namespace cvn

#endif
