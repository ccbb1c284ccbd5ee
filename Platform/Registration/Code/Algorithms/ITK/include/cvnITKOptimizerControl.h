#ifndef cvnITKOptimizerControl_h
#define cvnITKOptimizerControl_h

#include "itkRegularStepGradientDescentOptimizer.h"

#include "cvnITKSVNLOptimizerControlBase.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteOptimizer>
      class ITKOptimizerControl;

      /** The control of a regular-step gradient descent optimizer: every
       *  capability is there; minimising is not maximising. */
      template <>
      class ITKOptimizerControl<::itk::RegularStepGradientDescentOptimizer>
        : public ITKSVNLOptimizerControlBase<::itk::RegularStepGradientDescentOptimizer>
      {
      public:
        using Self = ITKOptimizerControl<::itk::RegularStepGradientDescentOptimizer>;
        using Superclass = ITKSVNLOptimizerControlBase<::itk::RegularStepGradientDescentOptimizer>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::ConcreteOptimizerType;

        itkNewMacro(Self);
        itkTypeMacro(ITKOptimizerControl, ITKSVNLOptimizerControlBase);

        bool isStoppable() const override { return true; }
        bool hasIterationCount() const override { return true; }
        bool hasMaxIterationCount() const override { return true; }
        bool hasCurrentValue() const override { return true; }
        bool canMinimize() const override { return true; }
        bool canMaximize() const override { return true; }

        bool getMinimize() const override { return !this->getConcreteOptimizer()->GetMaximize(); }
        bool getMaximize() const override { return this->getConcreteOptimizer()->GetMaximize(); }

        /** Only the optimizer changes (and marks itself modified when the flag
         *  changes); the control keeps its own time. */
        void setMinimize(bool minimize) override { this->getConcreteOptimizer()->SetMaximize(!minimize); }
        void setMaximize(bool maximize) override { this->getConcreteOptimizer()->SetMaximize(maximize); }

      protected:
        ITKOptimizerControl() = default;
        ~ITKOptimizerControl() override = default;

        /** Records the stop request; the optimizer ends its loop by its rules. */
        bool doStop() override
        {
          this->getConcreteOptimizer()->StopOptimization();
          return true;
        }

        IterationCountType doGetCurrentIteration() const override
        {
          return static_cast<IterationCountType>(this->getConcreteOptimizer()->GetCurrentIteration());
        }

        IterationCountType doGetMaxIterations() const override
        {
          return static_cast<IterationCountType>(this->getConcreteOptimizer()->GetNumberOfIterations());
        }

        SVNLMeasureType doGetCurrentMeasure() const override { return this->getConcreteOptimizer()->GetValue(); }

        /** The base's initial position and scales, then the six settings of the
         *  regular-step optimizer; nothing of its run state. */
        void copyProperties(const ConcreteOptimizerType *source, ConcreteOptimizerType *target) const override
        {
          Superclass::copyProperties(source, target);
          target->SetMaximize(source->GetMaximize());
          target->SetMaximumStepLength(source->GetMaximumStepLength());
          target->SetMinimumStepLength(source->GetMinimumStepLength());
          target->SetRelaxationFactor(source->GetRelaxationFactor());
          target->SetNumberOfIterations(source->GetNumberOfIterations());
          target->SetGradientMagnitudeTolerance(source->GetGradientMagnitudeTolerance());
        }

        /** A fresh control in the default settings; clone() copies afterwards. */
        Superclass::Pointer doCloneControl() const override { return Self::New().GetPointer(); }

      private:
        ITKOptimizerControl(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
