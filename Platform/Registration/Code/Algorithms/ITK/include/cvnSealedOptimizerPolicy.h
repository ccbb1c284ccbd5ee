#ifndef cvnSealedOptimizerPolicy_h
#define cvnSealedOptimizerPolicy_h

#include <algorithm>

#include "itkCommand.h"

#include "cvnITKOptimizerControl.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteOptimizer>
      class ITKOptimizerControl;

      /** Owns an optimizer control around an optimizer of type
       *  TConcreteOptimizer for the life of the algorithm (created at
       *  construction, never replaced). The control type defaults to
       *  ITKOptimizerControl<TConcreteOptimizer>. */
      template <class TConcreteOptimizer, class TOptimizerControl = ITKOptimizerControl<TConcreteOptimizer>>
      class SealedOptimizerPolicy
      {
      public:
        using ConcreteOptimizerType = TConcreteOptimizer;
        using ConcreteOptimizerControlType = TOptimizerControl;
        using MTimeType = unsigned long;

        /** The later of the policy's own time (always 0) and the control's. */
        MTimeType GetMTime() const
        {
          return std::max<MTimeType>(m_OptimizerPolicyMTime, m_spOptimizerControl->GetMTime());
        }

      protected:
        SealedOptimizerPolicy() { m_spOptimizerControl = ConcreteOptimizerControlType::New(); }
        ~SealedOptimizerPolicy() = default;

        virtual void prepareOptimizer() {}
        /** Lets the optimizer minimise or maximise (the optimizer marks itself
         *  modified only when that changes). */
        virtual void prepareOptimizerAfterAssembly(bool minimize) { m_spOptimizerControl->setMinimize(minimize); }

        /** Stored by the algorithm, bound to its optimizer change handler. */
        ::itk::Command::Pointer m_spOptimizerChangeCommand;
        MTimeType m_OptimizerPolicyMTime = 0;
        typename ConcreteOptimizerControlType::Pointer m_spOptimizerControl;

      private:
        SealedOptimizerPolicy(const SealedOptimizerPolicy &) = delete;
        void operator=(const SealedOptimizerPolicy &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
