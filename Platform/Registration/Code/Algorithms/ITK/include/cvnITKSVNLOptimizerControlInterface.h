#ifndef cvnITKSVNLOptimizerControlInterface_h
#define cvnITKSVNLOptimizerControlInterface_h

#include "itkSingleValuedNonLinearOptimizer.h"

#include "cvnITKOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** An optimizer control around an ITK single-valued non-linear optimizer. */
      class ITKSVNLOptimizerControlInterface : public ITKOptimizerControlInterface
      {
      public:
        using Self = ITKSVNLOptimizerControlInterface;
        using Superclass = ITKOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using SVNLOptimizerBaseType = ::itk::SingleValuedNonLinearOptimizer;
        using SVNLMeasureType = SVNLOptimizerBaseType::MeasureType;

        itkTypeMacro(ITKSVNLOptimizerControlInterface, ITKOptimizerControlInterface);

        virtual SVNLOptimizerBaseType *getSVNLOptimizer() = 0;
        virtual const SVNLOptimizerBaseType *getSVNLOptimizer() const = 0;

        /** A new control of the same class with its own optimizer carrying the
         *  settings of this one. */
        virtual Pointer clone() const = 0;

        /** The optimizer's current value. */
        SVNLMeasureType getCurrentMeasure() const;

      protected:
        ITKSVNLOptimizerControlInterface();
        ~ITKSVNLOptimizerControlInterface() override;

        virtual SVNLMeasureType doGetCurrentMeasure() const = 0;
        /** The current measure as a one-value vector. */
        OptimizerMeasureType doGetCurrentValue() const override;

      private:
        ITKSVNLOptimizerControlInterface(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
