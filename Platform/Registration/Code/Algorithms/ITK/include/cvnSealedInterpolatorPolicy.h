#ifndef cvnSealedInterpolatorPolicy_h
#define cvnSealedInterpolatorPolicy_h

#include <algorithm>

#include "itkCommand.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Owns the interpolator for the life of the algorithm (created with its
       *  New() at construction, never replaced). */
      template <class TInterpolator>
      class SealedInterpolatorPolicy
      {
      public:
        using InterpolatorType = TInterpolator;
        using MTimeType = unsigned long;

        MTimeType GetMTime() const
        {
          return std::max<MTimeType>(m_InterpolatorPolicyMTime, m_spInterpolator->GetMTime());
        }

      protected:
        SealedInterpolatorPolicy() { m_spInterpolator = InterpolatorType::New(); }
        ~SealedInterpolatorPolicy() = default;

        virtual void prepareInterpolator() {}
        virtual void prepareInterpolatorAfterAssembly() {}

        /** Stored by the algorithm, bound to its interpolator change handler. */
        ::itk::Command::Pointer m_spInterpolatorChangeCommand;
        MTimeType m_InterpolatorPolicyMTime = 0;
        typename InterpolatorType::Pointer m_spInterpolator;

      private:
        SealedInterpolatorPolicy(const SealedInterpolatorPolicy &) = delete;
        void operator=(const SealedInterpolatorPolicy &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
