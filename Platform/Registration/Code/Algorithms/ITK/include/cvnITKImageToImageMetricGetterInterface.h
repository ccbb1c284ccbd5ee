/*
 * Lets a caller that knows just the two image types reach the metric control of an algorithm,
 * whatever concrete metric it uses. Inside this namespace the unqualified itk means
 * cvn::algorithm::itk, while the toolkit needs the leading colons.
 */
#ifndef cvnITKImageToImageMetricGetterInterface_h
#define cvnITKImageToImageMetricGetterInterface_h

#include "cvnITKImageToImageMetricControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace facet
    {
      /** Reaches an algorithm's image-to-image metric control. */
      template <class TMovingImage, class TTargetImage>
      class ITKImageToImageMetricGetterInterface
      {
      public:
        using MetricControlType = itk::ITKImageToImageMetricControlInterface<TMovingImage, TTargetImage>;

        // The result is a raw pointer without ownership; a caller that keeps it longer should hold
        // it in a smart pointer.
        virtual MetricControlType *getMetricControl() = 0;
        virtual const MetricControlType *getMetricControl() const = 0;

        virtual ~ITKImageToImageMetricGetterInterface() = default;
      };
    } // namespace facet
  } // namespace algorithm
} // namespace cvn

#endif
