#ifndef vornLevelFixedSamplesMattesMetricv4_h
#define vornLevelFixedSamplesMattesMetricv4_h

#include <itkLinearInterpolateImageFunction.h>
#include <itkMattesMutualInformationImageToImageMetricv4.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace vorn
{
  /** ITK's Mattes mutual information v4 metric whose dense pass takes each
   *  virtual point's fixed-image sample (the mapped point, its interpolated
   *  value and whether it counts) from a table filled by the first pass after
   *  Initialize(), instead of mapping, testing and interpolating the fixed
   *  image again at every evaluation: within one pyramid level the fixed
   *  image, its transform, interpolator and mask do not change, and a line
   *  search evaluates the metric some fifteen times per step. With ITK's
   *  linear interpolator the moving point's continuous index is computed once
   *  for the buffer test and the interpolation, where the base computes it
   *  for each. The moving transform, the Parzen window sums, the work units
   *  and the order of every sum are the base class's, so value and
   *  derivative equal the base's bit for bit. The table is emptied by Initialize() and whenever the fixed
   *  transform was modified; with a gradient source that includes the fixed
   *  image the base's path computes. Everything else, the class name
   *  included, is the base's. */
  template <typename TFixedImage, typename TMovingImage>
  class LevelFixedSamplesMattesMetricv4
    : public itk::MattesMutualInformationImageToImageMetricv4<TFixedImage, TMovingImage, TFixedImage, double>
  {
  public:
    using Self = LevelFixedSamplesMattesMetricv4;
    using Superclass = itk::MattesMutualInformationImageToImageMetricv4<TFixedImage, TMovingImage, TFixedImage, double>;
    using Pointer = itk::SmartPointer<Self>;
    using ConstPointer = itk::SmartPointer<const Self>;
    using typename Superclass::FixedImagePixelType;
    using typename Superclass::FixedImagePointType;
    using typename Superclass::MovingImagePixelType;
    using typename Superclass::MovingImagePointType;
    using typename Superclass::VirtualIndexType;
    using typename Superclass::VirtualPointType;

    itkFactorylessNewMacro(Self);

    void Initialize() override
    {
      m_Samples.clear();
      Superclass::Initialize();
      // The table serves the dense pass; a sampled point set is mapped as ITK maps it.
      if (!this->GetUseSampledPointSet())
        m_Samples.assign(this->GetVirtualRegion().GetNumberOfPixels(), Sample{});
      m_TabledFor = this->FixedSide();
    }

    /** The number of virtual points whose fixed sample the table holds (for
     *  tests). */
    std::size_t GetNumberOfTabledSamples() const
    {
      std::size_t n = 0;
      for (const Sample &sample : m_Samples)
        n += sample.state != Unknown ? 1 : 0;
      return n;
    }

  protected:
    LevelFixedSamplesMattesMetricv4()
    {
      this->m_DenseGetValueAndDerivativeThreader = DenseThreader::New();
    }
    ~LevelFixedSamplesMattesMetricv4() override = default;

    void InitializeForIteration() const override
    {
      Superclass::InitializeForIteration();
      // A fixed transform, mask, image or interpolator set or modified since the table was filled
      // maps the fixed points anew.
      const FixedSideState current = this->FixedSide();
      if (!(current == m_TabledFor))
      {
        for (Sample &sample : m_Samples)
          sample.state = Unknown;
        m_TabledFor = current;
      }
      using Linear = itk::LinearInterpolateImageFunction<TMovingImage, double>;
      m_LinearMoving = this->m_MovingInterpolator.IsNotNull() && typeid(*this->m_MovingInterpolator) == typeid(Linear);
    }

  private:
    enum State : unsigned char
    {
      Unknown,
      Invalid,
      Valid
    };
    /** What the fixed samples depend on besides the virtual points: the
     *  objects and their modification times. */
    struct FixedSideState
    {
      const void *objects[4] = {nullptr, nullptr, nullptr, nullptr};
      itk::ModifiedTimeType times[4] = {0, 0, 0, 0};
      bool operator==(const FixedSideState &other) const
      {
        return std::equal(objects, objects + 4, other.objects) && std::equal(times, times + 4, other.times);
      }
    };
    FixedSideState FixedSide() const
    {
      FixedSideState state;
      const itk::Object *objects[4] = {this->m_FixedTransform.GetPointer(), this->m_FixedImageMask.GetPointer(),
                                       this->m_FixedImage.GetPointer(), this->m_FixedInterpolator.GetPointer()};
      for (int k = 0; k < 4; ++k)
      {
        state.objects[k] = objects[k];
        state.times[k] = objects[k] != nullptr ? objects[k]->GetMTime() : 0;
      }
      return state;
    }

    /** A fixed sample: the value and whether the point maps inside. The Mattes
     *  threader's ProcessPoint does not read the mapped fixed point, so the
     *  table keeps none. */
    struct Sample
    {
      FixedImagePixelType value{};
      State state = Unknown;
    };

    /** The fixed sample of a virtual point, mapped on its first request and
     *  read from the table after that. Each pass asks once for each point,
     *  from the one work unit that holds it, and the passes follow one
     *  another: no two threads touch one entry at a time. */
    bool FixedSample(const VirtualIndexType &index, const VirtualPointType &point, FixedImagePixelType &value) const
    {
      const auto &region = this->GetVirtualRegion();
      const auto &start = region.GetIndex();
      const auto &size = region.GetSize();
      std::size_t offset = 0;
      bool inside = m_Samples.size() == region.GetNumberOfPixels();
      for (int d = static_cast<int>(TFixedImage::ImageDimension) - 1; d >= 0 && inside; --d)
      {
        const itk::IndexValueType i = index[d] - start[d];
        inside = i >= 0 && static_cast<itk::SizeValueType>(i) < size[d];
        offset = offset * size[d] + static_cast<std::size_t>(i);
      }
      FixedImagePointType mapped;
      if (!inside)
        return this->TransformAndEvaluateFixedPoint(point, mapped, value);
      Sample &sample = m_Samples[offset];
      if (sample.state == Unknown)
        sample.state = this->TransformAndEvaluateFixedPoint(point, mapped, sample.value) ? Valid : Invalid;
      value = sample.value;
      return sample.state == Valid;
    }

    /** TransformAndEvaluateMovingPoint's value, the continuous index computed
     *  once (with the linear interpolator, whose buffer test and evaluation
     *  at a point each compute it the same way). */
    bool MovingSample(const VirtualPointType &virtualPoint,
                      MovingImagePointType &mapped,
                      MovingImagePixelType &value) const
    {
      if (!m_LinearMoving)
        return this->TransformAndEvaluateMovingPoint(virtualPoint, mapped, value);
      value = itk::NumericTraits<MovingImagePixelType>::ZeroValue();
      typename Superclass::MovingTransformType::OutputPointType localVirtualPoint;
      localVirtualPoint.CastFrom(virtualPoint);
      mapped.CastFrom(this->m_MovingTransform->TransformPoint(localVirtualPoint));
      if (this->m_MovingImageMask && !this->m_MovingImageMask->IsInsideInWorldSpace(mapped))
        return false;
      const auto *interpolator = this->m_MovingInterpolator.GetPointer();
      typename Superclass::MovingInterpolatorType::ContinuousIndexType index;
      interpolator->GetInputImage()->TransformPhysicalPointToContinuousIndex(mapped, index);
      if (!interpolator->IsInsideBuffer(index))
        return false;
      value = interpolator->EvaluateAtContinuousIndex(index);
      return true;
    }

    using DenseThreaderBase = typename Superclass::MattesMutualInformationDenseGetValueAndDerivativeThreaderType;

    /** The base's dense threader with the fixed samples from the table; the
     *  rest of ProcessVirtualPoint as in the base. */
    class DenseThreader : public DenseThreaderBase
    {
    public:
      using Pointer = itk::SmartPointer<DenseThreader>;
      itkFactorylessNewMacro(DenseThreader);

    protected:
      DenseThreader() = default;

      void BeforeThreadedExecution() override
      {
        DenseThreaderBase::BeforeThreadedExecution();
        m_Metric = dynamic_cast<const Self *>(this->m_Associate);
      }

      bool ProcessVirtualPoint(const typename DenseThreaderBase::VirtualIndexType &virtualIndex,
                               const typename DenseThreaderBase::VirtualPointType &virtualPoint,
                               const itk::ThreadIdType threadId) override
      {
        if (m_Metric == nullptr || m_Metric->GetGradientSourceIncludesFixed())
          return DenseThreaderBase::ProcessVirtualPoint(virtualIndex, virtualPoint, threadId);

        const typename DenseThreaderBase::FixedImagePointType mappedFixedPoint{}; // not read by ProcessPoint
        typename DenseThreaderBase::FixedImagePixelType mappedFixedPixelValue{};
        typename DenseThreaderBase::FixedImageGradientType mappedFixedImageGradient;
        mappedFixedImageGradient.Fill(0);
        typename DenseThreaderBase::MovingImagePointType mappedMovingPoint;
        typename DenseThreaderBase::MovingImagePixelType mappedMovingPixelValue{};
        typename DenseThreaderBase::MovingImageGradientType mappedMovingImageGradient;
        mappedMovingImageGradient.Fill(0);
        typename DenseThreaderBase::MeasureType metricValueResult{};
        bool pointIsValid = false;
        try
        {
          pointIsValid = m_Metric->FixedSample(virtualIndex, virtualPoint, mappedFixedPixelValue);
        }
        catch (const itk::ExceptionObject &exc)
        {
          throw itk::ExceptionObject(__FILE__, __LINE__, std::string("Caught exception: \n") + exc.what());
        }
        if (!pointIsValid)
          return false;
        try
        {
          pointIsValid = m_Metric->MovingSample(virtualPoint, mappedMovingPoint, mappedMovingPixelValue);
          if (pointIsValid && m_Metric->GetComputeDerivative() && m_Metric->GetGradientSourceIncludesMoving())
            m_Metric->ComputeMovingImageGradientAtPoint(mappedMovingPoint, mappedMovingImageGradient);
        }
        catch (const itk::ExceptionObject &exc)
        {
          throw itk::ExceptionObject(__FILE__, __LINE__, std::string("Caught exception: \n") + exc.what());
        }
        if (!pointIsValid)
          return false;
        auto &perThread = this->m_GetValueAndDerivativePerThreadVariables[threadId];
        try
        {
          pointIsValid = this->ProcessPoint(virtualIndex,
                                            virtualPoint,
                                            mappedFixedPoint,
                                            mappedFixedPixelValue,
                                            mappedFixedImageGradient,
                                            mappedMovingPoint,
                                            mappedMovingPixelValue,
                                            mappedMovingImageGradient,
                                            metricValueResult,
                                            perThread.LocalDerivatives,
                                            threadId);
        }
        catch (const itk::ExceptionObject &exc)
        {
          throw itk::ExceptionObject(
            __FILE__, __LINE__, std::string("Exception in GetValueAndDerivativeProcessPoint:\n") + exc.what());
        }
        if (pointIsValid)
        {
          perThread.NumberOfValidPoints++;
          perThread.Measure += metricValueResult;
          if (m_Metric->GetComputeDerivative())
            this->StorePointDerivativeResult(virtualIndex, threadId);
        }
        return pointIsValid;
      }

    private:
      const Self *m_Metric = nullptr;
    };

    mutable std::vector<Sample> m_Samples;
    mutable FixedSideState m_TabledFor;
    mutable bool m_LinearMoving = false;
  };
} // namespace vorn

#endif
