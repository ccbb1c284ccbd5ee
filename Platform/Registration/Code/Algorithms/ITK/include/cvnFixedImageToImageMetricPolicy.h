/*
 * Adds getter access to a sealed metric policy by implementing the facet's two getMetricControl()
 * methods. Both read the smart pointer inherited from the sealed policy and return it as a raw
 * pointer.
 */
#ifndef cvnFixedImageToImageMetricPolicy_h
#define cvnFixedImageToImageMetricPolicy_h

#include "cvnITKImageToImageMetricGetterInterface.h"
#include "cvnSealedImageToImageMetricPolicy.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The sealed metric policy reachable through the getter facet. */
      template <class TConcreteMetric, class TMetricControl = ITKMetricControl<TConcreteMetric>>
      class FixedImageToImageMetricPolicy
        : public SealedImageToImageMetricPolicy<TConcreteMetric, TMetricControl>,
          public facet::ITKImageToImageMetricGetterInterface<typename TConcreteMetric::MovingImageType,
                                                             typename TConcreteMetric::FixedImageType>
      {
      public:
        using Superclass = SealedImageToImageMetricPolicy<TConcreteMetric, TMetricControl>;
        using typename Superclass::ConcreteMetricControlType;

        /** The metric control, without a new reference. */
        ConcreteMetricControlType *getMetricControl() override { return this->m_spMetricControl.GetPointer(); }
        // The pointer is borrowed: it stays valid only while something holds a reference to the
        // control, so a caller that outlives the policy must take its own.
        const ConcreteMetricControlType *getMetricControl() const override
        {
          return this->m_spMetricControl.GetPointer();
        }

        ~FixedImageToImageMetricPolicy() override = default;

      protected:
        // Protected, so the policy comes into being only as a base of another class.
        FixedImageToImageMetricPolicy() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
