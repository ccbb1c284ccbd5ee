/*
 * Gives tests concrete controls for one ITK optimizer and one ITK metric, built on the templated
 * control bases. The optimizer control answers what it supports with constants and forwards the
 * live state, such as iteration, value and direction, to the optimizer that getConcreteOptimizer()
 * returns, so it holds no state of its own. The metric control adds just the direction in which
 * its metric improves.
 */
#ifndef cvnTestControls_h
#define cvnTestControls_h

#include "itkImage.h"
#include "itkMattesMutualInformationImageToImageMetric.h"
#include "itkRegularStepGradientDescentOptimizer.h"

#include "cvnITKImageToImageMetricControlBase.h"
#include "cvnITKSVNLOptimizerControlBase.h"

namespace cvn
{
  namespace testing
  {
    using FloatImage = itk::Image<float, 3>;
    using RSGDOptimizer = itk::RegularStepGradientDescentOptimizer;
    using MattesMetric = itk::MattesMutualInformationImageToImageMetric<FloatImage, FloatImage>;

    /** The least optimizer control over the control base. */
    class TestOptimizerControl : public algorithm::itk::ITKSVNLOptimizerControlBase<RSGDOptimizer>
    {
    public:
      using Self = TestOptimizerControl;
      using Superclass = algorithm::itk::ITKSVNLOptimizerControlBase<RSGDOptimizer>;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      itkTypeMacro(TestOptimizerControl, ITKSVNLOptimizerControlBase);

      bool isStoppable() const override { return true; }
      bool hasIterationCount() const override { return true; }
      bool hasMaxIterationCount() const override { return true; }
      bool canMinimize() const override { return true; }
      bool canMaximize() const override { return true; }
      // Minimize and maximize are two views of the optimizer's one maximize flag, so the last
      // setter called decides both. After setMinimize(true) the flag is false, getMinimize() gives
      // true and getMaximize() false.
      bool getMinimize() const override { return !getConcreteOptimizer()->GetMaximize(); }
      bool getMaximize() const override { return getConcreteOptimizer()->GetMaximize(); }
      void setMinimize(bool minimize) override { getConcreteOptimizer()->SetMaximize(!minimize); }
      void setMaximize(bool maximize) override { getConcreteOptimizer()->SetMaximize(maximize); }
      bool hasCurrentValue() const override { return true; }

    protected:
      TestOptimizerControl() = default;

      bool doStop() override
      {
        getConcreteOptimizer()->StopOptimization();
        return true;
      }
      IterationCountType doGetCurrentIteration() const override { return getConcreteOptimizer()->GetCurrentIteration(); }
      // This is the configured limit, not the number of iterations done.
      IterationCountType doGetMaxIterations() const override { return getConcreteOptimizer()->GetNumberOfIterations(); }
      SVNLMeasureType doGetCurrentMeasure() const override { return getConcreteOptimizer()->GetValue(); }
      // The clone is a fresh control; no setting of this one is carried over here. The raw pointer
      // lets the base's smart pointer take its own reference before the temporary releases its
      // one.
      Superclass::Pointer doCloneControl() const override { return Self::New().GetPointer(); }
    };

    /** The least metric control over the control base. */
    class TestMetricControl : public algorithm::itk::ITKImageToImageMetricControlBase<MattesMetric>
    {
    public:
      using Self = TestMetricControl;
      using Pointer = itk::SmartPointer<Self>;
      itkNewMacro(Self);
      itkTypeMacro(TestMetricControl, ITKImageToImageMetricControlBase);

      // ITK's Mattes metric returns the negated mutual information, so a better match has a
      // smaller value.
      bool getMinimizeToOptimize() const override { return true; }
      bool getMaximizeToOptimize() const override { return false; }

    protected:
      TestMetricControl() = default;
    };
  } // namespace testing
} // namespace cvn

#endif
