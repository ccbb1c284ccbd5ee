/*
 * Adds getter access to a sealed optimizer policy through two facets, one for the ITK control and
 * one for the generic control interface. All four getters read the same inherited smart pointer,
 * so both views lead to one object.
 */
#ifndef cvnFixedSVNLOptimizerPolicy_h
#define cvnFixedSVNLOptimizerPolicy_h

#include "cvnITKSVNLOptimizerGetterInterface.h"
#include "cvnOptimizerGetterInterface.h"
#include "cvnSealedOptimizerPolicy.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The sealed optimizer policy reachable through the two getter facets. */
      template <class TConcreteOptimizer, class TOptimizerControl = ITKOptimizerControl<TConcreteOptimizer>>
      class FixedSVNLOptimizerPolicy : public SealedOptimizerPolicy<TConcreteOptimizer, TOptimizerControl>,
                                       public facet::ITKSVNLOptimizerGetterInterface,
                                       public facet::OptimizerGetterInterface
      {
      public:
        using Superclass = SealedOptimizerPolicy<TConcreteOptimizer, TOptimizerControl>;
        using typename Superclass::ConcreteOptimizerControlType;

        /** The optimizer control, without a new reference. */
        ConcreteOptimizerControlType *getITKOptimizerControl() override
        {
          // The member is written with this-> because it lives in a template-dependent base, where
          // an unqualified name would not be found.
          return this->m_spOptimizerControl.GetPointer();
        }
        const ConcreteOptimizerControlType *getITKOptimizerControl() const override
        {
          // Borrowed like the result of the non-const getter: the caller gains no reference and
          // must not delete it.
          return this->m_spOptimizerControl.GetPointer();
        }

        /** The same control seen as its generic interface. */
        OptimizerControlInterface *getOptimizerControl() override { return this->m_spOptimizerControl.GetPointer(); }
        // The implicit upcast requires the concrete control type to derive from
        // OptimizerControlInterface.
        const OptimizerControlInterface *getOptimizerControl() const override
        {
          return this->m_spOptimizerControl.GetPointer();
        }

        ~FixedSVNLOptimizerPolicy() override = default;

      protected:
        // Protected, so the policy is built only as part of a derived class.
        FixedSVNLOptimizerPolicy() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
