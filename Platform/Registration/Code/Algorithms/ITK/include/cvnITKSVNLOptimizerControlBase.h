#ifndef cvnITKSVNLOptimizerControlBase_h
#define cvnITKSVNLOptimizerControlBase_h

#include <algorithm>

#include "cvnExceptionObject.h"
#include "cvnITKSVNLOptimizerControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Base of the optimizer controls around an ITK single-valued non-linear
       *  optimizer: holds one optimizer of the concrete type, never none. */
      template <class TConcreteOptimizer>
      class ITKSVNLOptimizerControlBase : public ITKSVNLOptimizerControlInterface
      {
      public:
        using Self = ITKSVNLOptimizerControlBase<TConcreteOptimizer>;
        using Superclass = ITKSVNLOptimizerControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using ConcreteOptimizerType = TConcreteOptimizer;
        using ConcreteOptimizerPointer = typename ConcreteOptimizerType::Pointer;

        itkTypeMacro(ITKSVNLOptimizerControlBase, ITKSVNLOptimizerControlInterface);

        OptimizerBaseType *getOptimizer() override { return m_spOptimizer.GetPointer(); }
        const OptimizerBaseType *getOptimizer() const override { return m_spOptimizer.GetPointer(); }
        SVNLOptimizerBaseType *getSVNLOptimizer() override { return m_spOptimizer.GetPointer(); }
        const SVNLOptimizerBaseType *getSVNLOptimizer() const override { return m_spOptimizer.GetPointer(); }
        virtual ConcreteOptimizerType *getConcreteOptimizer() { return m_spOptimizer.GetPointer(); }
        virtual const ConcreteOptimizerType *getConcreteOptimizer() const { return m_spOptimizer.GetPointer(); }

        /** A new control (doCloneControl) whose new optimizer got this one's
         *  settings (copyProperties). */
        Superclass::Pointer clone() const override
        {
          Pointer copy = this->doCloneControl();
          this->copyProperties(m_spOptimizer, copy->getConcreteOptimizer());
          return copy.GetPointer();
        }

        /** Replaces the optimizer and marks the control modified; null is
         *  refused and the old optimizer kept. */
        virtual void setOptimizer(ConcreteOptimizerType *pOptimizer)
        {
          if (!pOptimizer)
            cvnExceptionInstanceMacro(::cvn::core::ExceptionObject,
                                      "Cannot set optimizer. Passe pointer to optimizer is NULL");
          m_spOptimizer = pOptimizer;
          this->Modified();
        }

        bool hasCurrentPosition() const override { return true; }
        bool hasScales() const override { return true; }

        /** The later of the control's and the optimizer's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override
        {
          return std::max(Superclass::GetMTime(), m_spOptimizer->GetMTime());
        }

      protected:
        ITKSVNLOptimizerControlBase() { m_spOptimizer = ConcreteOptimizerType::New(); }
        ~ITKSVNLOptimizerControlBase() override = default;

        /** Copies initial position and scales; concrete controls copy more. */
        virtual void copyProperties(const ConcreteOptimizerType *source, ConcreteOptimizerType *target) const
        {
          target->SetInitialPosition(source->GetInitialPosition());
          target->SetScales(source->GetScales());
        }

        /** A new control of the concrete class with its own new optimizer. */
        virtual Pointer doCloneControl() const = 0;

        /** Copies of the optimizer's current position and scales. */
        OptimizerPositionType doGetCurrentPosition() const override
        {
          return OptimizerPositionType(m_spOptimizer->GetCurrentPosition());
        }

        OptimizerScalesType doGetScales() const override { return OptimizerScalesType(m_spOptimizer->GetScales()); }

      private:
        ConcreteOptimizerPointer m_spOptimizer;

        ITKSVNLOptimizerControlBase(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
