#ifndef cvnSealedTransformPolicy_h
#define cvnSealedTransformPolicy_h

#include <algorithm>

#include "itkCommand.h"

#include "cvnCachedJacobianEuler3DTransform.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Owns the transform for the life of the algorithm (made at
       *  construction by TransformModelMaker, never replaced). The policy's own modification
       *  time stays 0, so GetMTime follows the transform. */
      template <class TTransform>
      class SealedTransformPolicy
      {
      public:
        using TransformType = TTransform;
        using MTimeType = unsigned long;

        MTimeType GetMTime() const
        {
          return std::max<MTimeType>(m_TransformPolicyMTime, m_spTransform->GetMTime());
        }

      protected:
        SealedTransformPolicy() { m_spTransform = TransformModelMaker<TransformType>::New(); }
        ~SealedTransformPolicy() = default;

        virtual void prepareTransform() {}
        virtual void prepareTransformAfterAssembly() {}

        /** Stored by the algorithm, bound to its transform change handler. */
        ::itk::Command::Pointer m_spTransformChangeCommand;
        MTimeType m_TransformPolicyMTime = 0;
        typename TransformType::Pointer m_spTransform;

      private:
        SealedTransformPolicy(const SealedTransformPolicy &) = delete;
        void operator=(const SealedTransformPolicy &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
