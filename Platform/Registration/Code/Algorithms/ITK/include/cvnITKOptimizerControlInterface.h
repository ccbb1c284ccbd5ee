/*
 * Joins the toolkit-independent optimizer control with itk::Object, which supplies reference
 * counting, events and the modification time. General code can work through the control interface,
 * while ITK-specific code gets the wrapped optimizer itself from here.
 */
#ifndef cvnITKOptimizerControlInterface_h
#define cvnITKOptimizerControlInterface_h

#include "itkObject.h"
#include "itkOptimizer.h"

#include "cvnOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** An optimizer control around an ITK optimizer. */
      class ITKOptimizerControlInterface : public ::itk::Object, public OptimizerControlInterface
      {
      public:
        using Self = ITKOptimizerControlInterface;
        using Superclass = ::itk::Object;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using OptimizerBaseType = ::itk::Optimizer;

        itkTypeMacro(ITKOptimizerControlInterface, ::itk::Object);

        // Returned as ITK's most general optimizer type; cost values or a stop request need a more
        // specific control or type.
        virtual OptimizerBaseType *getOptimizer() = 0;
        virtual const OptimizerBaseType *getOptimizer() const = 0;

        /** The optimizer's stop-condition text. */
        const std::string getStopConditionDescription() const override;

      protected:
        ITKOptimizerControlInterface();
        // Protected, so outside code releases a control through its smart pointer and cannot
        // delete it directly.
        ~ITKOptimizerControlInterface() override;

      private:
        ITKOptimizerControlInterface(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
