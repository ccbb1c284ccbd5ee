/*
 * Computes the Mattes mutual information and its derivative in one threaded pass over the samples,
 * followed by a serial merge. Initialize() runs the base's setup, and prepareFusedPass() then
 * checks the settings, records the moving image's geometry and gives each work unit its histograms
 * and samples. GetValueAndDerivative() uses that setup while fusedPassApplies() confirms it, and
 * calls the base otherwise. In the pass each thread writes to its own Unit. The units are mutable
 * scratch memory, so one metric object must not run two evaluations at the same time.
 * MetricModelMaker at the end selects this metric for 3-D images.
 */
#ifndef cvnFusedMattesMutualInformationImageToImageMetric_h
#define cvnFusedMattesMutualInformationImageToImageMetric_h

#include <algorithm>
#include <limits>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "itkBSplineDerivativeKernelFunction.h"
#include "itkBSplineKernelFunction.h"
#include "itkImageRegionConstIteratorWithIndex.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkMath.h"
#include "itkMattesMutualInformationImageToImageMetric.h"
#include "itkNumericTraits.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The Mattes mutual information metric whose value-and-derivative pass
       *  takes each fixed-image sample through one loop: the mapped point's
       *  continuous index once per point, the moving image read straight from
       *  its buffer for the value and the six central-difference neighbours,
       *  the transform's Jacobian and its products with the gradient once per
       *  sample (not once per Parzen bin), the per-work-unit histograms made
       *  once per level instead of at every evaluation, and one threaded pass
       *  where there were two. The work units, their share of the samples,
       *  the order of every sum and every expression are the base class's, so
       *  value and derivative are the base's bit for bit; a point the fast
       *  read cannot take (a neighbour on the buffer's border, a continuous
       *  index on a voxel plane) is read by the base's own interpolator and
       *  derivative calculator. The pass serves three-dimensional scalar
       *  images, a non-B-spline transform, the linear interpolator and
       *  explicit PDF derivatives (the registration framework's settings);
       *  under any other setting the base class computes, unchanged. The
       *  value alone (GetValue) is the base's. Everything else, the class name
       *  included, is the base's. */
      template <class TFixedImage, class TMovingImage>
      class FusedMattesMutualInformationImageToImageMetric
        : public ::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>
      {
      public:
        using Self = FusedMattesMutualInformationImageToImageMetric;
        using Superclass = ::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using typename Superclass::DerivativeType;
        using typename Superclass::FixedImageType;
        using typename Superclass::ImageDerivativesType;
        using typename Superclass::MeasureType;
        using typename Superclass::MovingImagePointType;
        using typename Superclass::MovingImageType;
        using typename Superclass::ParametersType;
        using typename Superclass::PDFValueType;
        using typename Superclass::TransformType;
        using LinearInterpolatorType = ::itk::LinearInterpolateImageFunction<MovingImageType, double>;

        itkNewMacro(Self);

        /** True when the last Initialize() left the fused pass in charge. */
        bool GetUsesFusedPass() const { return m_Fused; }

        void Initialize() override
        {
          // Cleared first, so that an exception from the base's setup or an early return from
          // prepareFusedPass() leaves the base's computation in charge.
          m_Fused = false;
          // Must precede prepareFusedPass(), which reads the samples, histogram images and
          // derivative calculator that the base sets up.
          Superclass::Initialize();
          prepareFusedPass();
        }

        void GetValueAndDerivative(const ParametersType &parameters,
                                   MeasureType &value,
                                   DerivativeType &derivative) const override
        {
          // Tested at each evaluation, because the setters inherited from the base can change the
          // settings after Initialize().
          if (!fusedPassApplies())
          {
            Superclass::GetValueAndDerivative(parameters, value, derivative);
            return;
          }
          value = ::itk::NumericTraits<MeasureType>::ZeroValue();
          const unsigned int parameterCount = static_cast<unsigned int>(this->m_NumberOfParameters);
          if (derivative.GetSize() != parameterCount)
            derivative = DerivativeType(parameterCount);
          // The closing loop subtracts its terms from this array, so it has to start at zero.
          std::fill(derivative.begin(), derivative.end(), 0.0);

          this->m_Transform->SetParameters(parameters);
          // Passes the new parameters on to the per-thread transforms. Without it, work units
          // above 0 would map their points with the parameters of an earlier evaluation.
          this->SynchronizeTransforms();
          this->m_Threader->SetSingleMethod(SamplePassCallback, const_cast<Self *>(this));
          // Returns when all work units are done; from here on the units can be read and merged
          // without locks.
          this->m_Threader->SingleMethodExecute();
          this->m_NumberOfPixelsCounted = 0;
          for (const Unit &unit : m_Units)
            this->m_NumberOfPixelsCounted += unit.counted;

          const unsigned int bins = m_Bins;
          // Unit 0 doubles as the target of the merge. Its two histograms are the base's own
          // images, so they are overwritten with the merged result.
          PDFValueType *jointPDF = m_Units[0].jointPDF;
          PDFValueType *jointPDFDerivatives = m_Units[0].jointPDFDerivatives;
          std::vector<PDFValueType> &fixedMarginal = m_Units[0].fixedMarginal;

          // The base's threaded post-process, one bin range after the other.
          const PDFValueType derivativeFactor =
            1.0 / (m_MovingImageBinSize * static_cast<PDFValueType>(this->m_NumberOfPixelsCounted));
          // The bin ranges are disjoint and together cover all fixed bins, so each histogram row
          // is merged and scaled exactly once.
          for (Unit &range : m_Units)
          {
            // Number of joint histogram cells in the range, which is inclusive at both ends. An
            // empty range has endBin = startBin - 1 and gives 0, so its loops do nothing.
            const int maxI = static_cast<int>(bins) * (range.endBin - range.startBin + 1);
            PDFValueType *const pdfStart = jointPDF + range.startBin * static_cast<int>(bins);
            // Starts at 1 because unit 0 is the target itself. Floating-point sums depend on their
            // order, so the units must be added in ascending order.
            for (std::size_t t = 1; t < m_Units.size(); ++t)
            {
              const PDFValueType *source = m_Units[t].jointPDF + range.startBin * static_cast<int>(bins);
              for (int i = 0; i < maxI; ++i)
                pdfStart[i] += source[i];
            }
            for (int i = range.startBin; i <= range.endBin; ++i)
            {
              PDFValueType accumulated = fixedMarginal[i];
              for (std::size_t t = 1; t < m_Units.size(); ++t)
                accumulated += m_Units[t].fixedMarginal[i];
              fixedMarginal[i] = accumulated;
            }
            // Summed per range here and across the ranges further down. One running sum over all
            // cells would group the additions differently and could change the last bits.
            range.jointPDFSum = 0.0;
            for (int i = 0; i < maxI; ++i)
              range.jointPDFSum += pdfStart[i];

            // Derivative entries in one fixed-bin row: with 50 bins and 6 parameters, 6 * 50 =
            // 300. The parameters of one cell lie next to each other.
            const int rowSize = static_cast<int>(parameterCount * bins);
            const int maxD = rowSize * (range.endBin - range.startBin + 1);
            PDFValueType *const derivativeStart = jointPDFDerivatives + range.startBin * rowSize;
            for (std::size_t t = 1; t < m_Units.size(); ++t)
            {
              const PDFValueType *source = m_Units[t].jointPDFDerivatives + range.startBin * rowSize;
              for (int i = 0; i < maxD; ++i)
                derivativeStart[i] += source[i];
            }
            // Scaling waits until all units are merged. The factor holds the division by the
            // moving bin size, left out in processSample(), and the division by the sample count.
            for (int i = 0; i < maxD; ++i)
              derivativeStart[i] *= derivativeFactor;
          }

          // The base's closing steps.
          PDFValueType jointPDFSum = m_Units[0].jointPDFSum;
          for (std::size_t t = 1; t < m_Units.size(); ++t)
            jointPDFSum += m_Units[t].jointPDFSum;
          // Each counted sample adds a total weight of about 1, so a sum this small means that
          // none was counted. The derivative factor is then infinite, but the exception comes
          // before its products reach the result.
          if (jointPDFSum < ::itk::NumericTraits<PDFValueType>::epsilon())
            itkExceptionMacro("Joint PDF summed to zero");

          // The vector is kept between evaluations and is added to below, so old sums must go
          // first.
          std::fill(m_MovingMarginal.begin(), m_MovingMarginal.end(), 0.0);
          PDFValueType totalMassOfPDF = 0.0;
          for (unsigned int i = 0; i < bins; ++i)
            totalMassOfPDF += fixedMarginal[i];
          const PDFValueType normalizationFactor = 1.0 / jointPDFSum;
          PDFValueType *pdf = jointPDF;
          // Turns the joint histogram into probabilities in place and gathers the moving marginal
          // in the same walk: rows are fixed bins, columns are moving bins.
          for (unsigned int i = 0; i < bins; ++i)
          {
            PDFValueType *movingMarginal = m_MovingMarginal.data();
            for (unsigned int j = 0; j < bins; ++j)
            {
              *pdf *= normalizationFactor;
              *(movingMarginal++) += *(pdf++);
            }
          }
          // The limit is an integer division: of 10000 samples at least 625 must be counted, and
          // 624 throws.
          if (this->m_NumberOfPixelsCounted < this->m_NumberOfFixedImageSamples / 16)
            itkExceptionMacro("Too many samples map outside moving image buffer: "
                              << this->m_NumberOfPixelsCounted << " / " << this->m_NumberOfFixedImageSamples
                              << std::endl);
          // Guards the division below, which turns the counts of the fixed marginal into
          // probabilities.
          if (totalMassOfPDF == 0.0)
            itkExceptionMacro("Fixed image marginal PDF summed to zero");
          for (unsigned int bin = 0; bin < bins; ++bin)
            fixedMarginal[bin] /= totalMassOfPDF;

          // Sums p(f,m) * log(p(f,m) / (p(f) * p(m))) over all cells, with the logarithm split so
          // that its first part also serves the derivative.
          PDFValueType sum = 0.0;
          const PDFValueType *jointPDFPtr = jointPDF;
          const PDFValueType closeToZero = std::numeric_limits<PDFValueType>::epsilon();
          for (unsigned int fixedIndex = 0; fixedIndex < bins; ++fixedIndex)
          {
            const PDFValueType fixedImagePDFValue = fixedMarginal[fixedIndex];
            for (unsigned int movingIndex = 0; movingIndex < bins; ++movingIndex, ++jointPDFPtr)
            {
              const PDFValueType movingImagePDFValue = m_MovingMarginal[movingIndex];
              const PDFValueType jointPDFValue = *jointPDFPtr;
              // Cells with a vanishing joint or moving probability are skipped, as they would
              // bring a division by zero or the logarithm of zero. The pointer to the joint
              // histogram still advances, since the loop header moves it.
              if (jointPDFValue > closeToZero && movingImagePDFValue > closeToZero)
              {
                const PDFValueType pRatio = std::log(jointPDFValue / movingImagePDFValue);
                // Only the value needs the fixed probability; the derivative update below runs for
                // the cell either way.
                if (fixedImagePDFValue > closeToZero)
                  sum += jointPDFValue * (pRatio - std::log(fixedImagePDFValue));
                const PDFValueType *derivativePtr =
                  jointPDFDerivatives + (fixedIndex * bins + movingIndex) * parameterCount;
                // Subtracted because the metric is the negated sum: the derivative gets the same
                // sign as the value.
                for (unsigned int parameter = 0; parameter < parameterCount; ++parameter, ++derivativePtr)
                  derivative[parameter] -= (*derivativePtr) * pRatio;
              }
            }
          }
          // Negated, so that stronger mutual information gives a lower metric value.
          value = static_cast<MeasureType>(-1.0 * sum);
        }

      protected:
        FusedMattesMutualInformationImageToImageMetric() = default;
        ~FusedMattesMutualInformationImageToImageMetric() override = default;

      private:
        static constexpr unsigned int Dimension = 3;
        using MovingPixelType = typename MovingImageType::PixelType;
        using ContinuousIndexType = typename LinearInterpolatorType::ContinuousIndexType;
        using IndexValueType = ::itk::IndexValueType;
        using JacobianType = typename TransformType::JacobianType;
        // The base's Parzen window kernels.
        using KernelType = ::itk::BSplineKernelFunction<3, PDFValueType>;
        using DerivativeKernelType = ::itk::BSplineDerivativeKernelFunction<3, PDFValueType>;

        /** One work unit's share: its histograms (the first unit's are the
         *  base's own thread-0 images, so that GetJointPDF() and
         *  GetJointPDFDerivatives() show what the last evaluation made), its
         *  count and its bin range for the closing sums. */
        /** What the moving image gives at one sample. */
        struct MovingRead
        {
          // Value and gradient mean something only while ok is true. The entries are reused from
          // one evaluation to the next, so samplePass() clears ok before each read.
          double value = 0.0;
          ImageDerivativesType gradient;
          bool ok = false;
        };

        struct Unit
        {
          // Index of the unit's first entry in m_FixedImageSamples; sample offsets within the unit
          // count from here.
          unsigned int firstSample = 0;
          std::vector<MovingRead> reads;                       // in the order of places
          std::vector<typename FixedImageType::PointType> placePoints; // the samples' points, same order
          // Links the two orders: reads are stored by place, while the histograms are filled by
          // sample offset.
          std::vector<unsigned int> placeOfSample;             // sample offset -> place
          // Points into the base's image for unit 0 and into the vectors below for the others.
          // Copying a filled Unit would leave the copy pointing at the original's vectors, so
          // m_Units gets its final size before these pointers are set.
          PDFValueType *jointPDF = nullptr;
          PDFValueType *jointPDFDerivatives = nullptr;
          std::vector<PDFValueType> ownJointPDF;
          std::vector<PDFValueType> ownJointPDFDerivatives;
          std::vector<PDFValueType> fixedMarginal;
          // Scratch matrix of the unit, kept here so that threads do not share one and its memory
          // can be reused between samples.
          JacobianType jacobian;
          PDFValueType jointPDFSum = 0.0;
          ::itk::SizeValueType counted = 0;
          // First and last fixed bin of the unit's merge range, both inclusive; the defaults
          // describe an empty range.
          int startBin = 0;
          int endBin = -1;
        };

        // The order of the tests matters: m_FusedMovingImage is dereferenced only after it has
        // compared equal to the image the base holds now, so a stale pointer is not followed.
        bool fusedPassApplies() const
        {
          // What Initialize() found must still hold: the same interpolator,
          // moving image and buffer, work units and settings.
          return m_Fused && this->m_Interpolator.GetPointer() == m_FusedInterpolator &&
                 this->m_MovingImage.GetPointer() == m_FusedMovingImage &&
                 m_FusedMovingImage->GetBufferPointer() == m_Buffer && m_Units.size() == this->m_NumberOfWorkUnits &&
                 this->GetUseExplicitPDFDerivatives() && !this->m_ComputeGradient;
        }

        // Each early return leaves m_Fused false and hands the evaluations to the base. Members
        // written before such a return are not used, because fusedPassApplies() tests the flag
        // first.
        void prepareFusedPass()
        {
          // Instantiating the class for other dimensions fails to compile, which is why
          // MetricModelMaker has to choose the type at compile time.
          static_assert(FixedImageType::ImageDimension == Dimension && MovingImageType::ImageDimension == Dimension,
                        "the fused pass is three-dimensional");
          // These are the settings the fused code has no path for. The parameter limit also
          // protects the fixed-size array innerProducts in processSample().
          if (!std::is_arithmetic<MovingPixelType>::value || this->m_TransformIsBSpline ||
              this->m_InterpolatorIsBSpline || this->m_ComputeGradient || !this->GetUseExplicitPDFDerivatives() ||
              this->m_DerivativeCalculator.IsNull() || !this->m_DerivativeCalculator->GetUseImageDirection() ||
              this->m_NumberOfParameters > MaxFusedParameters)
            return;
          const auto *interpolator = this->m_Interpolator.GetPointer();
          // Compares the exact type, since a class derived from the linear interpolator could
          // override the evaluation that interpolate() carries out by hand.
          if (interpolator == nullptr || typeid(*interpolator) != typeid(LinearInterpolatorType) ||
              interpolator->GetInputImage() != this->m_MovingImage.GetPointer())
            return;
          const auto *derivativeInterpolator = this->m_DerivativeCalculator->GetInterpolator();
          // The derivative calculator has an interpolator of its own, so type and input image are
          // checked for it separately.
          if (derivativeInterpolator == nullptr || typeid(*derivativeInterpolator) != typeid(LinearInterpolatorType) ||
              this->m_DerivativeCalculator->GetInputImage() != this->m_MovingImage.GetPointer())
            return;
          auto jointPDFImage = this->GetJointPDF();
          auto jointPDFDerivativesImage = this->GetJointPDFDerivatives();
          if (jointPDFImage.IsNull() || jointPDFDerivativesImage.IsNull())
            return;

          // The moving image's range and bins as the base's Initialize finds them.
          const MovingImageType *moving = this->m_MovingImage.GetPointer();
          // The minimum starts at the pixel type's largest value and the maximum at its lowest, so
          // the first pixel accepted replaces both.
          PDFValueType trueMin = ::itk::NumericTraits<MovingPixelType>::max();
          PDFValueType trueMax = ::itk::NumericTraits<MovingPixelType>::NonpositiveMin();
          ::itk::ImageRegionConstIteratorWithIndex<MovingImageType> it(moving, moving->GetBufferedRegion());
          const auto *mask = this->m_MovingImageMask.GetPointer();
          typename MovingImageType::PointType point;
          for (; !it.IsAtEnd(); ++it)
          {
            // With a mask, only voxels whose physical position lies inside it count for the range.
            // Interpolated values may therefore fall outside the range later, and processSample()
            // refuses those.
            if (mask != nullptr)
            {
              moving->TransformIndexToPhysicalPoint(it.GetIndex(), point);
              if (!mask->IsInsideInWorldSpace(point))
                continue;
            }
            const PDFValueType current = it.Get();
            trueMin = std::min(trueMin, current);
            trueMax = std::max(trueMax, current);
          }
          m_Bins = static_cast<unsigned int>(this->GetNumberOfHistogramBins());
          constexpr int padding = 2;
          m_MovingImageTrueMin = trueMin;
          m_MovingImageTrueMax = trueMax;
          // Two bins at each end stay free for the four-bin Parzen window. With 50 bins and values
          // from 0 to 1000 the bin size is 1000 / 46, about 21.74, and the normalised minimum is
          // -2; the value 500 then maps to 23 + 2 = 25.
          m_MovingImageBinSize = (trueMax - trueMin) / static_cast<PDFValueType>(m_Bins - 2 * padding);
          m_MovingImageNormalizedMin = trueMin / m_MovingImageBinSize - static_cast<PDFValueType>(padding);
          // The base keeps its bins as the joint histogram's geometry: ours must be the same.
          if (jointPDFImage->GetOrigin()[1] != m_MovingImageTrueMin ||
              jointPDFImage->GetSpacing()[1] != m_MovingImageBinSize)
            return;

          const auto &region = moving->GetBufferedRegion();
          for (unsigned int d = 0; d < Dimension; ++d)
          {
            m_Start[d] = region.GetIndex()[d];
            // Index of the last voxel, so the upper bound is inclusive here, unlike the continuous
            // bound below.
            m_End[d] = m_Start[d] + static_cast<IndexValueType>(region.GetSize()[d]) - 1;
            // The buffer extends half a voxel beyond the outer voxel centres: 10 voxels from index
            // 0 cover -0.5 up to 9.5.
            m_StartContinuous[d] = static_cast<double>(m_Start[d] - 0.5);
            m_EndContinuous[d] = static_cast<double>(m_End[d] + 0.5);
            m_Origin[d] = moving->GetOrigin()[d];
            m_Spacing[d] = moving->GetSpacing()[d];
            for (unsigned int c = 0; c < Dimension; ++c)
              m_PhysicalPointToIndex[d][c] = PhysicalPointToIndexOf::matrix(*moving)(d, c);
          }
          m_Stride[0] = 1;
          // Distances in pixels between neighbours along each axis: a buffer of 256 by 256 by 100
          // gives 1, 256 and 65536.
          m_Stride[1] = static_cast<IndexValueType>(region.GetSize()[0]);
          m_Stride[2] = m_Stride[1] * static_cast<IndexValueType>(region.GetSize()[1]);
          m_Buffer = moving->GetBufferPointer();
          m_DerivativeInterpolator = static_cast<const LinearInterpolatorType *>(derivativeInterpolator);

          const unsigned int units = this->m_NumberOfWorkUnits;
          const std::size_t pdfSize = static_cast<std::size_t>(m_Bins) * m_Bins;
          const std::size_t derivativeSize = pdfSize * this->m_NumberOfParameters;
          // The pass writes into the base's two images with these sizes and uses the work unit
          // number as an index into m_Units, so the sizes and the count have to agree exactly.
          if (jointPDFImage->GetBufferedRegion().GetNumberOfPixels() != pdfSize ||
              jointPDFDerivativesImage->GetBufferedRegion().GetNumberOfPixels() != derivativeSize ||
              this->m_Threader->GetNumberOfWorkUnits() != units)
            return;
          // Replaces the units of an earlier Initialize(), their samples and histograms included.
          // The vector is not resized after this, which keeps the pointers set below valid.
          m_Units.assign(units, Unit());
          const int binRange = static_cast<int>(m_Bins) / static_cast<int>(units);
          for (unsigned int u = 0; u < units; ++u)
          {
            Unit &unit = m_Units[u];
            if (u == 0)
            {
              // Borrowed from the base's images, which must keep their buffers while the fused
              // pass is in use.
              unit.jointPDF = jointPDFImage->GetBufferPointer();
              unit.jointPDFDerivatives = jointPDFDerivativesImage->GetBufferPointer();
            }
            else
            {
              unit.ownJointPDF.assign(pdfSize, 0.0);
              unit.ownJointPDFDerivatives.assign(derivativeSize, 0.0);
              unit.jointPDF = unit.ownJointPDF.data();
              unit.jointPDFDerivatives = unit.ownJointPDFDerivatives.data();
            }
            unit.fixedMarginal.assign(m_Bins, 0.0);
            // With 50 bins and 8 units the range is 6: units 0 to 6 take rows 0 to 41, and the
            // last takes 42 to 49. With more units than bins the range is 0, and the last unit
            // takes all rows.
            unit.startBin = static_cast<int>(u) * binRange;
            unit.endBin = u + 1 == units ? static_cast<int>(m_Bins) - 1 : (static_cast<int>(u) + 1) * binRange - 1;
          }
          // Each unit sorts its own samples, the units side by side.
          this->m_Threader->SetSingleMethod(AssignSamplesCallback, const_cast<Self *>(this));
          // Needs m_Units laid out in full, since each thread fills the entry of its own work
          // unit; returns when all are filled.
          this->m_Threader->SingleMethodExecute();
          m_MovingMarginal.assign(m_Bins, 0.0);
          m_Kernel = KernelType::New();
          m_DerivativeKernel = DerivativeKernelType::New();
          // A plain pointer without a reference. fusedPassApplies() compares it with the
          // interpolator the base holds before the pass uses it.
          m_FusedInterpolator = static_cast<const LinearInterpolatorType *>(interpolator);
          m_FusedMovingImage = moving;
          // Set last, so the flag never stands for a partly built setup.
          m_Fused = true;
        }

        static ITK_THREAD_RETURN_FUNCTION_CALL_CONVENTION AssignSamplesCallback(void *arg)
        {
          const auto *info = static_cast<::itk::MultiThreaderBase::WorkUnitInfo *>(arg);
          const auto *self = static_cast<const Self *>(info->UserData);
          const auto units = static_cast<unsigned int>(self->m_Units.size());
          // A work unit number without an entry in m_Units is ignored.
          if (info->WorkUnitID < units)
            self->assignSamples(self->m_Units[info->WorkUnitID], info->WorkUnitID, units);
          return ITK_THREAD_RETURN_DEFAULT_VALUE;
        }

        static ITK_THREAD_RETURN_FUNCTION_CALL_CONVENTION SamplePassCallback(void *arg)
        {
          const auto *info = static_cast<::itk::MultiThreaderBase::WorkUnitInfo *>(arg);
          // The number indexes m_Units directly; fusedPassApplies() has compared the size of
          // m_Units with the metric's work unit count beforehand.
          static_cast<const Self *>(info->UserData)->samplePass(info->WorkUnitID);
          return ITK_THREAD_RETURN_DEFAULT_VALUE;
        }

        /** The base's per-thread pre-process and sample loop for one work
         *  unit, in two steps: the moving image is read at the unit's samples
         *  in the order of their places (so that neighbouring samples share
         *  the cache), then the histograms take the samples in the base's
         *  order. */
        void samplePass(::itk::ThreadIdType unitId) const
        {
          Unit &unit = m_Units[unitId];
          const std::size_t pdfSize = static_cast<std::size_t>(m_Bins) * m_Bins;
          // The histograms live on between evaluations and are added to below, so each unit clears
          // its own ones first.
          std::fill(unit.fixedMarginal.begin(), unit.fixedMarginal.end(), 0.0);
          std::fill(unit.jointPDF, unit.jointPDF + pdfSize, 0.0);
          std::fill(unit.jointPDFDerivatives, unit.jointPDFDerivatives + pdfSize * this->m_NumberOfParameters, 0.0);

          // Unit 0 uses the metric's own transform, the others a copy each, shifted by one: unit 3
          // takes m_ThreaderTransform[2]. Separate objects keep threads from sharing a transform's
          // internal state.
          TransformType *transform = unitId > 0 ? this->m_ThreaderTransform[unitId - 1].GetPointer()
                                                : this->m_Transform.GetPointer();
          const auto *mask = this->m_MovingImageMask.GetPointer();
          const unsigned int samples = static_cast<unsigned int>(unit.reads.size());
          for (unsigned int place = 0; place < samples; ++place)
          {
            MovingRead &read = unit.reads[place];
            // Cleared before the tests, so a point that fails the mask or the buffer check does
            // not keep the reading of the last evaluation.
            read.ok = false;
            const MovingImagePointType mapped = transform->TransformPoint(unit.placePoints[place]);
            if (mask != nullptr && !mask->IsInsideInWorldSpace(mapped))
              continue;
            ContinuousIndexType index;
            toContinuousIndex(mapped, index);
            if (!insideBuffer(index))
              continue;
            // The gradient and the value go through different interpolator objects: the derivative
            // calculator's for the gradient, the metric's for the value.
            centralDifference(mapped, read.gradient);
            read.value = interpolate(index, m_FusedInterpolator);
            read.ok = true;
          }
          ::itk::SizeValueType counted = 0;
          // Goes by sample offset, not by place: the derivative histogram is a sum of
          // floating-point terms, and another order could round differently.
          for (unsigned int offset = 0; offset < samples; ++offset)
          {
            const MovingRead &read = unit.reads[unit.placeOfSample[offset]];
            // A readable point can still be refused by processSample() for its value, so the count
            // is raised only when both succeed.
            if (read.ok && processSample(unit, unit.firstSample + offset, read.value, read.gradient, transform))
              ++counted;
          }
          unit.counted = counted;
        }

        /** The unit's share of the samples as the base divides them, and the
         *  order of their places (slice, row, column). */
        void assignSamples(Unit &unit, unsigned int unitId, unsigned int units) const
        {
          // The integer division leaves its remainder to the last unit: 1003 samples on 8 units
          // give 125 to each of the first seven and 128 to the last.
          int chunkSize = static_cast<int>(this->m_NumberOfFixedImageSamples / units);
          unit.firstSample = unitId * chunkSize;
          if (unitId == units - 1)
            chunkSize = static_cast<int>(this->m_NumberOfFixedImageSamples - ((units - 1) * chunkSize));
          const unsigned int count = chunkSize > 0 ? static_cast<unsigned int>(chunkSize) : 0u;
          unit.reads.assign(count, MovingRead());
          std::vector<unsigned int> order(count);
          for (unsigned int i = 0; i < count; ++i)
            order[i] = i;
          const auto &samples = this->m_FixedImageSamples;
          const unsigned int first = unit.firstSample;
          // Sorts by physical position, z before y before x. Being stable, it keeps samples at
          // equal points in their original order, so the result does not vary between runs.
          std::stable_sort(order.begin(), order.end(), [&](unsigned int a, unsigned int b) {
            const auto &p = samples[first + a].point;
            const auto &q = samples[first + b].point;
            if (p[2] != q[2])
              return p[2] < q[2];
            if (p[1] != q[1])
              return p[1] < q[1];
            return p[0] < q[0];
          });
          unit.placePoints.resize(count);
          unit.placeOfSample.resize(count);
          for (unsigned int place = 0; place < count; ++place)
          {
            unit.placePoints[place] = samples[first + order[place]].point;
            // Stores the inverse of the sort order. If order is 2, 0, 1, place 0 holds sample 2,
            // and placeOfSample becomes 1, 2, 0.
            unit.placeOfSample[order[place]] = place;
          }
        }

        /** The base's per-sample histogram and PDF-derivative update. */
        bool processSample(Unit &unit,
                           unsigned int sample,
                           double movingImageValue,
                           const ImageDerivativesType &gradient,
                           TransformType *transform) const
        {
          // Returns before anything is written, so a refused sample leaves no trace in the
          // histograms.
          if (movingImageValue < m_MovingImageTrueMin || movingImageValue > m_MovingImageTrueMax)
            return false;
          const PDFValueType movingImageParzenWindowTerm =
            movingImageValue / m_MovingImageBinSize - m_MovingImageNormalizedMin;
          auto movingImageParzenWindowIndex = static_cast<::itk::OffsetValueType>(movingImageParzenWindowTerm);
          // Keeps the index between 2 and bins - 3, so the four bins from index - 1 to index + 2
          // stay inside the row. With 50 bins the largest image value gives the term 48; the index
          // is held at 47 and the window covers bins 46 to 49.
          if (movingImageParzenWindowIndex < 2)
            movingImageParzenWindowIndex = 2;
          else
          {
            const auto nindex = static_cast<::itk::OffsetValueType>(m_Bins) - 3;
            if (movingImageParzenWindowIndex > nindex)
              movingImageParzenWindowIndex = nindex;
          }
          int pdfMovingIndex = static_cast<int>(movingImageParzenWindowIndex) - 1;
          const int pdfMovingIndexMax = static_cast<int>(movingImageParzenWindowIndex) + 2;
          const auto &fixedSample = this->m_FixedImageSamples[sample];
          const unsigned int fixedImageParzenWindowIndex = static_cast<unsigned int>(fixedSample.valueIndex);
          // The fixed image has no smoothing window: the whole sample goes into the one bin stored
          // with it.
          unit.fixedMarginal[fixedImageParzenWindowIndex] += 1;

          // Distance from the first bin of the window to the value, raised by 1 per bin. A term of
          // 25.3 gives bins 24 to 27 and the arguments -1.3, -0.3, 0.7 and 1.7.
          PDFValueType movingImageParzenWindowArg =
            static_cast<PDFValueType>(pdfMovingIndex) - static_cast<PDFValueType>(movingImageParzenWindowTerm);
          PDFValueType *pdfPtr = unit.jointPDF + (fixedImageParzenWindowIndex * m_Bins) + pdfMovingIndex;

          // The Jacobian and its products with the gradient are the same for
          // the four bins: made once.
          const unsigned int parameterCount = static_cast<unsigned int>(this->m_NumberOfParameters);
          // Taken at the fixed-image point before mapping, in contrast to the gradient, which was
          // read at the mapped point.
          transform->ComputeJacobianWithRespectToParameters(fixedSample.point, unit.jacobian);
          PDFValueType innerProducts[MaxFusedParameters];
          for (unsigned int mu = 0; mu < parameterCount; ++mu)
          {
            PDFValueType innerProduct = 0.0;
            for (unsigned int dim = 0; dim < Dimension; ++dim)
              innerProduct += unit.jacobian[dim][mu] * gradient[dim];
            innerProducts[mu] = innerProduct;
          }
          // Cells are ordered by fixed bin, moving bin, then parameter. With 50 bins, 6
          // parameters, fixed bin 10 and first moving bin 24 the offset is (500 + 24) * 6 = 3144.
          PDFValueType *derivativeRow =
            unit.jointPDFDerivatives +
            (static_cast<std::size_t>(fixedImageParzenWindowIndex) * m_Bins + pdfMovingIndex) * parameterCount;
          // Runs four times. The bins are adjacent in memory, so pdfPtr and derivativeRow simply
          // run on from one bin to the next.
          while (pdfMovingIndex <= pdfMovingIndexMax)
          {
            *(pdfPtr++) += static_cast<PDFValueType>(m_Kernel->KernelType::Evaluate(movingImageParzenWindowArg));
            // Naming the class in the call bypasses virtual dispatch, which matters in a loop that
            // runs four times per sample.
            const PDFValueType cubicBSplineDerivativeValue =
              m_DerivativeKernel->DerivativeKernelType::Evaluate(movingImageParzenWindowArg);
            // The minus sign comes from the chain rule: the argument is bin minus term, so it
            // falls when the image value rises.
            for (unsigned int mu = 0; mu < parameterCount; ++mu)
              *(derivativeRow++) -= innerProducts[mu] * cubicBSplineDerivativeValue;
            movingImageParzenWindowArg += 1.0;
            ++pdfMovingIndex;
          }
          return true;
        }

        /** The image's physical-point-to-continuous-index map, in its order. */
        void toContinuousIndex(const MovingImagePointType &point, ContinuousIndexType &index) const
        {
          double v[Dimension];
          for (unsigned int k = 0; k < Dimension; ++k)
            v[k] = point[k] - m_Origin[k];
          for (unsigned int r = 0; r < Dimension; ++r)
          {
            // One row of the matrix times the offset from the origin, added from column 0 upwards;
            // the order decides the rounding.
            double sum = 0.0;
            for (unsigned int c = 0; c < Dimension; ++c)
              sum += m_PhysicalPointToIndex[r][c] * v[c];
            index[r] = sum;
          }
        }

        bool insideBuffer(const ContinuousIndexType &index) const
        {
          for (unsigned int j = 0; j < Dimension; ++j)
            if (!(index[j] >= m_StartContinuous[j] && index[j] < m_EndContinuous[j]))
              return false;
          return true;
        }

        /** The linear interpolator's value: its trilinear branch straight from
         *  the buffer where all eight neighbours are used, else the
         *  interpolator itself. */
        double interpolate(const ContinuousIndexType &index, const LinearInterpolatorType *interpolator) const
        {
          IndexValueType base[Dimension];
          double distance[Dimension];
          for (unsigned int d = 0; d < Dimension; ++d)
          {
            base[d] = ::itk::Math::Floor<IndexValueType>(index[d]);
            // In the half-voxel margin before the first voxel the floor lies outside the buffer.
            // With start 0 and index -0.3 the base becomes 0 and the distance -0.3, which sends
            // the point to the interpolator below.
            if (base[d] < m_Start[d])
              base[d] = m_Start[d];
            distance[d] = index[d] - static_cast<double>(base[d]);
          }
          // All distances must be positive and each base voxel must have a successor in the
          // buffer, otherwise the eight reads below could pass its end. An index exactly on a
          // voxel plane also leaves here.
          if (!(distance[0] > 0. && distance[1] > 0. && distance[2] > 0. && base[0] < m_End[0] &&
                base[1] < m_End[1] && base[2] < m_End[2]))
            return interpolator->EvaluateAtContinuousIndex(index);
          // The buffer begins at the region's start index, which need not be zero, so that index
          // is subtracted first.
          const MovingPixelType *p = m_Buffer + (base[0] - m_Start[0]) + (base[1] - m_Start[1]) * m_Stride[1] +
                                     (base[2] - m_Start[2]) * m_Stride[2];
          const IndexValueType y = m_Stride[1], z = m_Stride[2];
          // The digits in each name give the x, y and z step from the base voxel: val110 lies one
          // further in x and y.
          const double val000 = p[0], val100 = p[1], val010 = p[y], val110 = p[y + 1];
          const double val001 = p[z], val101 = p[z + 1], val011 = p[z + y], val111 = p[z + y + 1];
          // Blends along x, then y, then z. An equivalent formula with another order could differ
          // in the last bits.
          const double valx00 = val000 + (val100 - val000) * distance[0];
          const double valx10 = val010 + (val110 - val010) * distance[0];
          const double valxx0 = valx00 + (valx10 - valx00) * distance[1];
          const double valx01 = val001 + (val101 - val001) * distance[0];
          const double valx11 = val011 + (val111 - val011) * distance[0];
          const double valxx1 = valx01 + (valx11 - valx01) * distance[1];
          return valxx0 + (valxx1 - valxx0) * distance[2];
        }

        /** The central-difference calculator's gradient at a point (image
         *  direction on): half a voxel either side along each physical axis,
         *  zero where a neighbour leaves the buffer. */
        void centralDifference(const MovingImagePointType &point, ImageDerivativesType &gradient) const
        {
          // Both neighbours start at the point, and each round moves just the coordinate of its
          // own axis.
          MovingImagePointType neighbour1 = point;
          MovingImagePointType neighbour2 = point;
          ContinuousIndexType index1, index2;
          for (unsigned int dim = 0; dim < Dimension; ++dim)
          {
            const double offset = 0.5 * m_Spacing[dim];
            neighbour1[dim] = point[dim] - offset;
            toContinuousIndex(neighbour1, index1);
            bool inside = insideBuffer(index1);
            // The second neighbour is moved and mapped only if the first is inside; index2 is not
            // read otherwise, because the gradient becomes zero.
            if (inside)
            {
              neighbour2[dim] = point[dim] + offset;
              toContinuousIndex(neighbour2, index2);
              inside = insideBuffer(index2);
            }
            // Measured from the rounded coordinates instead of taken as the spacing, so the
            // divisor is the distance really sampled. The threshold below avoids dividing by a
            // vanishing one.
            const double delta = neighbour2[dim] - neighbour1[dim];
            if (inside && delta > 10.0 * ::itk::NumericTraits<double>::epsilon())
              gradient[dim] = (interpolate(index2, m_DerivativeInterpolator) -
                               interpolate(index1, m_DerivativeInterpolator)) /
                              delta;
            else
              gradient[dim] = 0.0;
            // Puts the coordinate back, so the next axis again starts from the point itself.
            neighbour1[dim] = point[dim];
            neighbour2[dim] = point[dim];
          }
        }

        /** The image's own physical-point-to-index matrix, which the image
         *  keeps to itself (its transforms of points use it; recomputing it
         *  from direction and spacing could differ in the last bit). */
        struct PhysicalPointToIndexOf : ::itk::ImageBase<Dimension>
        {
          using typename ::itk::ImageBase<Dimension>::DirectionType;
          static const DirectionType &matrix(const ::itk::ImageBase<Dimension> &image)
          {
            // Naming the member through the derived struct satisfies the access rules for a
            // protected member, while the resulting member pointer belongs to ImageBase and fits
            // any image. No object of this struct is made.
            return image.*(&PhysicalPointToIndexOf::m_PhysicalPointToIndex);
          }
        };

        /** Parameters of the transforms the pass serves (affine: 12). */
        static constexpr unsigned int MaxFusedParameters = 12;

        // True only after prepareFusedPass() has run to its end; the members below hold a usable
        // setup only then.
        bool m_Fused = false;
        unsigned int m_Bins = 0;
        PDFValueType m_MovingImageTrueMin = 0.0;
        PDFValueType m_MovingImageTrueMax = 0.0;
        PDFValueType m_MovingImageBinSize = 0.0;
        // Image minimum in units of bins, less the padding. Subtracting it from value / bin size
        // gives the position in the histogram, with the image minimum at 2.
        PDFValueType m_MovingImageNormalizedMin = 0.0;
        IndexValueType m_Start[Dimension] = {};
        IndexValueType m_End[Dimension] = {};
        IndexValueType m_Stride[Dimension] = {};
        double m_StartContinuous[Dimension] = {};
        double m_EndContinuous[Dimension] = {};
        double m_Origin[Dimension] = {};
        double m_Spacing[Dimension] = {};
        double m_PhysicalPointToIndex[Dimension][Dimension] = {};
        // This and the three pointers below hold no references; they rely on the base keeping the
        // image and interpolators alive.
        const MovingPixelType *m_Buffer = nullptr;
        const LinearInterpolatorType *m_FusedInterpolator = nullptr;
        const MovingImageType *m_FusedMovingImage = nullptr;
        const LinearInterpolatorType *m_DerivativeInterpolator = nullptr;
        // Shared by all threads, which only evaluate it.
        typename KernelType::Pointer m_Kernel;
        typename DerivativeKernelType::Pointer m_DerivativeKernel;
        // Mutable because the const evaluation uses the units as scratch memory; their layout is
        // fixed in prepareFusedPass().
        mutable std::vector<Unit> m_Units;
        mutable std::vector<PDFValueType> m_MovingMarginal;

        FusedMattesMutualInformationImageToImageMetric(const Self &) = delete;
        void operator=(const Self &) = delete;
      };

      /** How a metric control makes its metric: with its New(), but the
       *  three-dimensional Mattes metric as the fused one (the same metric to
       *  every caller, faster in the registrations). */
      template <class TMetric>
      struct MetricModelMaker
      {
        static typename TMetric::Pointer New() { return TMetric::New(); }
      };

      // Matches the Mattes metric type itself; a class derived from it gets the general maker
      // above.
      template <class TFixedImage, class TMovingImage>
      struct MetricModelMaker<::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>>
      {
        using MetricType = ::itk::MattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>;
        static typename MetricType::Pointer New()
        {
          // Decided at compile time, so the fused class and its static_assert are not instantiated
          // for other dimensions. The temporary smart pointer lives until the returned one has
          // taken its own reference to the metric.
          if constexpr (TFixedImage::ImageDimension == 3 && TMovingImage::ImageDimension == 3)
            return FusedMattesMutualInformationImageToImageMetric<TFixedImage, TMovingImage>::New().GetPointer();
          else
            return MetricType::New();
        }
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
