#ifndef cvnFixedInterpolatorPolicy_h
#define cvnFixedInterpolatorPolicy_h

#include "cvnITKInterpolatorGetterInterface.h"
#include "cvnSealedInterpolatorPolicy.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The sealed interpolator policy reachable through the getter facet. */
      template <class TInterpolator>
      class FixedInterpolatorPolicy
        : public SealedInterpolatorPolicy<TInterpolator>,
          public facet::ITKInterpolatorGetterInterface<typename TInterpolator::InputImageType,
                                                       typename TInterpolator::CoordRepType>
      {
      public:
        using InterpolatorType = TInterpolator;

        /** The interpolator, without a new reference. */
        const InterpolatorType *getInterpolator() const override { return this->m_spInterpolator.GetPointer(); }
        InterpolatorType *getInterpolator() override { return this->m_spInterpolator.GetPointer(); }

        ~FixedInterpolatorPolicy() override = default;

      protected:
        FixedInterpolatorPolicy() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
