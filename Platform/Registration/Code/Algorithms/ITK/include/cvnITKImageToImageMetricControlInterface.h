/*
 * Narrows the single-valued metric control to metrics that compare two images, so that code
 * assembling an ITK registration can get the metric under the type it needs without a cast. The
 * template arguments run moving, then target, while ITK's metric takes fixed, then moving; the
 * alias for the metric type does the swap, with the target image in the role of ITK's fixed image.
 */
#ifndef cvnITKImageToImageMetricControlInterface_h
#define cvnITKImageToImageMetricControlInterface_h

#include "itkImageToImageMetric.h"

#include "cvnITKSVMetricControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** A metric control around an ITK image-to-image metric. */
      template <class TMovingImage, class TTargetImage>
      class ITKImageToImageMetricControlInterface : public ITKSVMetricControlInterface
      {
      public:
        using Self = ITKImageToImageMetricControlInterface<TMovingImage, TTargetImage>;
        using Superclass = ITKSVMetricControlInterface;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using ImageToImageMetricBaseType = ::itk::ImageToImageMetric<TTargetImage, TMovingImage>;

        itkTypeMacro(ITKImageToImageMetricControlInterface, ITKSVMetricControlInterface);

        // Implementations return the same metric as getMetric and getSVMetric do in the control
        // base, so a change made through one pointer shows through the others.
        virtual ImageToImageMetricBaseType *getImageToImageMetric() = 0;
        virtual const ImageToImageMetricBaseType *getImageToImageMetric() const = 0;

      protected:
        ITKImageToImageMetricControlInterface() = default;
        ~ITKImageToImageMetricControlInterface() override = default;

      private:
        ITKImageToImageMetricControlInterface(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
