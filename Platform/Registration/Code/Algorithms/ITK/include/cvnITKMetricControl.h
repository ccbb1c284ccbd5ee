/*
 * Binds a metric type to the direction in which it has to be optimised, on top of the storage and
 * access that the control base supplies. The primary template is declared without a body, so using
 * a metric that has no specialization fails at compile time instead of running with a guessed
 * direction.
 */
#ifndef cvnITKMetricControl_h
#define cvnITKMetricControl_h

#include "itkMattesMutualInformationImageToImageMetric.h"

#include "cvnITKImageToImageMetricControlBase.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The control of an image-to-image metric. Only the Mattes mutual
       *  information metric is provided (below). */
      template <class TConcreteMetric>
      class ITKMetricControl;

      /** Mattes mutual information is minimised. */
      template <class TMovingImage, class TTargetImage>
      class ITKMetricControl<::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>
        : public ITKImageToImageMetricControlBase<
            ::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>
      {
      public:
        using Self = ITKMetricControl<::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>;
        using Superclass =
          ITKImageToImageMetricControlBase<::itk::MattesMutualInformationImageToImageMetric<TTargetImage, TMovingImage>>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;

        itkNewMacro(Self);
        itkTypeMacro(ITKMetricControl, ITKImageToImageMetricControlBase);

        // ITK's Mattes metric returns the negated mutual information, so better alignment gives a
        // lower value: -0.8 is a better match than -0.3. This answer and the next one must stay
        // opposites.
        bool getMinimizeToOptimize() const override { return true; }
        bool getMaximizeToOptimize() const override { return false; }

      protected:
        ITKMetricControl() = default;
        ~ITKMetricControl() override = default;

      private:
        ITKMetricControl(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
