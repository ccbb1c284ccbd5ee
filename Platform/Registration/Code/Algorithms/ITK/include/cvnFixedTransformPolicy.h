#ifndef cvnFixedTransformPolicy_h
#define cvnFixedTransformPolicy_h

#include "cvnITKTransformGetterInterface.h"
#include "cvnSealedTransformPolicy.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The sealed transform policy reachable through the getter facet. */
      template <class TTransform>
      class FixedTransformPolicy
        : public SealedTransformPolicy<TTransform>,
          public facet::ITKTransformGetterInterface<typename TTransform::ScalarType,
                                                    TTransform::InputSpaceDimension,
                                                    TTransform::OutputSpaceDimension>
      {
      public:
        using TransformType = TTransform;

        /** The transform, without a new reference. */
        TransformType *getTransformModel() override { return this->m_spTransform.GetPointer(); }
        const TransformType *getTransformModel() const override { return this->m_spTransform.GetPointer(); }

        ~FixedTransformPolicy() override = default;

      protected:
        FixedTransformPolicy() = default;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
