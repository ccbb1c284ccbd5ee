/*
 * Describes a metric to the code that sets up an optimisation: which object to evaluate and in
 * which direction its value improves. The direction belongs to the control because ITK's cost
 * function classes do not state it, and an optimizer set the wrong way would move away from the
 * match.
 */
#ifndef cvnITKSVMetricControlInterface_h
#define cvnITKSVMetricControlInterface_h

#include "itkObject.h"
#include "itkSingleValuedCostFunction.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** A metric control around an ITK single-valued metric. */
      class ITKSVMetricControlInterface : public ::itk::Object
      {
      public:
        using Self = ITKSVMetricControlInterface;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using MetricBaseType = ::itk::CostFunction;
        using SVMetricBaseType = ::itk::SingleValuedCostFunction;

        itkTypeMacro(ITKSVMetricControlInterface, ::itk::Object);

        /** Whether the optimizer has to minimise (or maximise) the metric. */
        virtual bool getMinimizeToOptimize() const = 0;
        // A control whose metric improves in one direction answers true to exactly one of the two
        // questions.
        virtual bool getMaximizeToOptimize() const = 0;

        // The general cost function view; getSVMetric gives the view with a single scalar value
        // and its derivative, as single-valued optimizers need.
        virtual MetricBaseType *getMetric() = 0;
        virtual const MetricBaseType *getMetric() const = 0;
        virtual SVMetricBaseType *getSVMetric() = 0;
        virtual const SVMetricBaseType *getSVMetric() const = 0;

      protected:
        ITKSVMetricControlInterface();
        // Protected because lifetime is managed by reference counting.
        ~ITKSVMetricControlInterface() override;

      private:
        ITKSVMetricControlInterface(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
