#ifndef cvnSealedImageToImageMetricPolicy_h
#define cvnSealedImageToImageMetricPolicy_h

#include <algorithm>

#include "itkCommand.h"

#include "cvnITKMetricControl.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      template <class TConcreteMetric>
      class ITKMetricControl;

      /** Owns a metric control around a metric of type TConcreteMetric for the
       *  life of the algorithm (created at construction, never replaced). The
       *  control type defaults to ITKMetricControl<TConcreteMetric>. */
      template <class TConcreteMetric, class TMetricControl = ITKMetricControl<TConcreteMetric>>
      class SealedImageToImageMetricPolicy
      {
      public:
        using ConcreteMetricType = TConcreteMetric;
        using ConcreteMetricControlType = TMetricControl;
        using MTimeType = unsigned long;

        const ConcreteMetricControlType *getConcreteMetricControl() const { return m_spMetricControl.GetPointer(); }
        ConcreteMetricControlType *getConcreteMetricControl() { return m_spMetricControl.GetPointer(); }

        /** The later of the policy's own time (always 0) and the control's. */
        MTimeType GetMTime() const
        {
          return std::max<MTimeType>(m_MetricPolicyMTime, m_spMetricControl->GetMTime());
        }

      protected:
        SealedImageToImageMetricPolicy() { m_spMetricControl = ConcreteMetricControlType::New(); }
        ~SealedImageToImageMetricPolicy() = default;

        virtual void prepareMetric() {}
        virtual void prepareMetricAfterAssembly() {}

        /** Stored by the algorithm, bound to its metric change handler. */
        ::itk::Command::Pointer m_spMetricChangeCommand;
        typename ConcreteMetricControlType::Pointer m_spMetricControl;
        MTimeType m_MetricPolicyMTime = 0;

      private:
        SealedImageToImageMetricPolicy(const SealedImageToImageMetricPolicy &) = delete;
        void operator=(const SealedImageToImageMetricPolicy &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
