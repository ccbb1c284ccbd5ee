/*
 * Keeps one concrete metric in a smart pointer and hands that same object out under each type a
 * caller may need, from ITK's general cost function up to the concrete metric. The constructor
 * fills the pointer and setMetric refuses null, so the getters and GetMTime work without a check
 * of their own. Metric settings are made on the metric itself; the control adds ownership and a
 * combined modification time, and leaves the optimisation direction to its derived classes.
 */
#ifndef cvnITKImageToImageMetricControlBase_h
#define cvnITKImageToImageMetricControlBase_h

#include <algorithm>

#include "cvnExceptionObject.h"
#include "cvnFusedMattesMutualInformationImageToImageMetric.h"
#include "cvnITKImageToImageMetricControlInterface.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** Base of the metric controls: holds one metric of the concrete type,
       *  never none. */
      template <class TConcreteMetric>
      class ITKImageToImageMetricControlBase
        : public ITKImageToImageMetricControlInterface<typename TConcreteMetric::MovingImageType,
                                                       typename TConcreteMetric::FixedImageType>
      {
      public:
        using Self = ITKImageToImageMetricControlBase<TConcreteMetric>;
        using Superclass = ITKImageToImageMetricControlInterface<typename TConcreteMetric::MovingImageType,
                                                                 typename TConcreteMetric::FixedImageType>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using ConcreteMetricType = TConcreteMetric;
        using ConcreteMetricPointer = typename ConcreteMetricType::Pointer;
        using typename Superclass::ImageToImageMetricBaseType;
        using typename Superclass::MetricBaseType;
        using typename Superclass::SVMetricBaseType;

        itkTypeMacro(ITKImageToImageMetricControlBase, ITKImageToImageMetricControlInterface);

        // These getters return the same object, upcast to different ITK base classes. The raw
        // pointers carry no ownership: after setMetric has swapped the metric, an earlier result
        // is valid only if something else still holds a reference.
        MetricBaseType *getMetric() override { return m_spMetric.GetPointer(); }
        const MetricBaseType *getMetric() const override { return m_spMetric.GetPointer(); }
        SVMetricBaseType *getSVMetric() override { return m_spMetric.GetPointer(); }
        const SVMetricBaseType *getSVMetric() const override { return m_spMetric.GetPointer(); }
        ImageToImageMetricBaseType *getImageToImageMetric() override { return m_spMetric.GetPointer(); }
        const ImageToImageMetricBaseType *getImageToImageMetric() const override { return m_spMetric.GetPointer(); }

        /** Replaces the metric and marks the control modified (also for the
         *  metric already held); null is refused and the old metric kept. */
        virtual void setMetric(ConcreteMetricType *pMetric)
        {
          // The test comes before the assignment, so a refused call changes neither the metric nor
          // the modification time.
          if (!pMetric)
            cvnExceptionInstanceMacro(::cvn::core::ExceptionObject,
                                      "Cannot set metric. Passed pointer to metric is NULL");
          m_spMetric = pMetric;
          // Needed even though GetMTime looks at the metric too: a newly set metric may be older
          // than the one it replaces, and without this stamp the swap could go unnoticed.
          this->Modified();
        }

        virtual ConcreteMetricType *getConcreteMetric() { return m_spMetric.GetPointer(); }
        virtual const ConcreteMetricType *getConcreteMetric() const { return m_spMetric.GetPointer(); }

        /** The later of the control's and the metric's modification time. */
        ::itk::ModifiedTimeType GetMTime() const override
        {
          // A setting changed directly on the metric counts as a change of the control. With the
          // control stamped 120 and the metric 150, the result is 150; after a swap to a metric
          // stamped 90, the control's fresh stamp wins.
          return std::max(Superclass::GetMTime(), m_spMetric->GetMTime());
        }

      protected:
        // The metric is created through MetricModelMaker and not by calling New on the metric type
        // here. It has to be set in the constructor because GetMTime dereferences it
        // unconditionally.
        ITKImageToImageMetricControlBase() { m_spMetric = MetricModelMaker<ConcreteMetricType>::New(); }
        ~ITKImageToImageMetricControlBase() override = default;

      private:
        ConcreteMetricPointer m_spMetric;

        ITKImageToImageMetricControlBase(const Self &) = delete;
        void operator=(const Self &) = delete;
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
