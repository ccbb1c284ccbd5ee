#ifndef cvnSeparableMultiResolutionPyramidImageFilter_h
#define cvnSeparableMultiResolutionPyramidImageFilter_h

#include <algorithm>
#include <type_traits>
#include <vector>

#include "itkGaussianOperator.h"
#include "itkIdentityTransform.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkMath.h"
#include "itkMultiResolutionPyramidImageFilter.h"
#include "itkMultiThreaderBase.h"
#include "itkResampleImageFilter.h"

namespace cvn
{
  namespace algorithm
  {
    namespace itk
    {
      /** The multi-resolution pyramid whose Gaussian smoothing runs as three
       *  plain passes over the image buffer (one per axis, each line read
       *  once) instead of the toolkit's neighbourhood-iterator filters. The
       *  kernels are the toolkit's Gaussian operators made as its discrete
       *  Gaussian filter makes them (variance (factor / 2)^2 in voxels, the
       *  pyramid's maximum error, kernel width at most 32), applied in its
       *  order (the last axis first), each pass summing the kernel's terms in
       *  its order in double, edge voxels repeated past the border and the
       *  result stored in the output pixel type between passes; the shrinking
       *  resampler is the toolkit's. Every level is therefore the base
       *  class's bit for bit. Three-dimensional scalar floating-point output,
       *  input and output buffers holding the whole image and the resampling
       *  shrinker (the default): under anything else the base computes. */
      template <class TInputImage, class TOutputImage>
      class SeparableMultiResolutionPyramidImageFilter
        : public ::itk::MultiResolutionPyramidImageFilter<TInputImage, TOutputImage>
      {
      public:
        using Self = SeparableMultiResolutionPyramidImageFilter;
        using Superclass = ::itk::MultiResolutionPyramidImageFilter<TInputImage, TOutputImage>;
        using Pointer = ::itk::SmartPointer<Self>;
        using ConstPointer = ::itk::SmartPointer<const Self>;
        using OutputPixelType = typename TOutputImage::PixelType;

        itkNewMacro(Self);

      protected:
        SeparableMultiResolutionPyramidImageFilter() = default;
        ~SeparableMultiResolutionPyramidImageFilter() override = default;

        void GenerateData() override
        {
          const TInputImage *input = this->GetInput();
          if (!std::is_floating_point<OutputPixelType>::value || !std::is_arithmetic<typename TInputImage::PixelType>::value ||
              TInputImage::ImageDimension != 3 || this->GetUseShrinkImageFilter() || input == nullptr ||
              input->GetBufferedRegion() != input->GetLargestPossibleRegion())
          {
            Superclass::GenerateData();
            return;
          }
          // The caster's copy of the input.
          auto cast = TOutputImage::New();
          cast->CopyInformation(input);
          cast->SetRegions(input->GetLargestPossibleRegion());
          cast->Allocate();
          {
            const auto *from = input->GetBufferPointer();
            OutputPixelType *to = cast->GetBufferPointer();
            const std::size_t voxels = input->GetBufferedRegion().GetNumberOfPixels();
            for (std::size_t i = 0; i < voxels; ++i)
              to[i] = static_cast<OutputPixelType>(from[i]);
          }
          auto resampler = ::itk::ResampleImageFilter<TOutputImage, TOutputImage>::New();
          resampler->SetInterpolator(::itk::LinearInterpolateImageFunction<TOutputImage, double>::New());
          resampler->SetDefaultPixelValue(0);

          for (unsigned int level = 0; level < this->GetNumberOfLevels(); ++level)
          {
            this->UpdateProgress(static_cast<float>(level) / static_cast<float>(this->GetNumberOfLevels()));
            typename TOutputImage::Pointer output = this->GetOutput(level);
            output->SetBufferedRegion(output->GetRequestedRegion());
            output->Allocate();
            double variance[Dimension];
            for (unsigned int d = 0; d < Dimension; ++d)
            {
              const unsigned int factor = this->GetSchedule()[level][d];
              variance[d] = ::itk::Math::sqr(0.5 * static_cast<float>(factor));
            }
            typename TOutputImage::Pointer smoothed = smooth(cast, variance);
            resampler->SetInput(smoothed);
            resampler->SetOutputParametersFromImage(output);
            resampler->SetTransform(::itk::IdentityTransform<double, Dimension>::New());
            resampler->GraftOutput(output);
            resampler->Modified();
            resampler->UpdateLargestPossibleRegion();
            this->GraftNthOutput(level, resampler->GetOutput());
          }
        }

      private:
        static constexpr unsigned int Dimension = TOutputImage::ImageDimension;

        /** The discrete Gaussian filter's passes: axis 2, then 1, then 0. */
        typename TOutputImage::Pointer smooth(const TOutputImage *image, const double variance[]) const
        {
          typename TOutputImage::Pointer current = const_cast<TOutputImage *>(image);
          for (int axis = static_cast<int>(Dimension) - 1; axis >= 0; --axis)
          {
            ::itk::GaussianOperator<double, Dimension> gaussian;
            gaussian.SetDirection(static_cast<unsigned int>(axis));
            gaussian.SetVariance(variance[axis]);
            gaussian.SetMaximumKernelWidth(32);
            gaussian.SetMaximumError(this->GetMaximumError());
            gaussian.CreateDirectional();
            const std::vector<double> kernel(gaussian.Begin(), gaussian.End());
            auto next = TOutputImage::New();
            next->CopyInformation(image);
            next->SetRegions(image->GetLargestPossibleRegion());
            next->Allocate();
            convolve(current->GetBufferPointer(), next->GetBufferPointer(), image->GetLargestPossibleRegion().GetSize(),
                     static_cast<unsigned int>(axis), kernel);
            current = next;
          }
          return current;
        }

        /** One pass along an axis: every voxel the kernel's inner product with
         *  its line, the line's end voxels standing in past its ends. */
        void convolve(const OutputPixelType *in,
                      OutputPixelType *out,
                      const typename TOutputImage::SizeType &size,
                      unsigned int axis,
                      const std::vector<double> &kernel) const
        {
          const ::itk::IndexValueType n[3] = {static_cast<::itk::IndexValueType>(size[0]),
                                              static_cast<::itk::IndexValueType>(size[1]),
                                              static_cast<::itk::IndexValueType>(size[2])};
          const ::itk::IndexValueType stride[3] = {1, n[0], n[0] * n[1]};
          const ::itk::IndexValueType length = n[axis];
          const ::itk::IndexValueType step = stride[axis];
          const auto radius = static_cast<::itk::IndexValueType>(kernel.size() / 2);
          const auto taps = static_cast<::itk::IndexValueType>(kernel.size());
          // Lines along the axis: the other two axes, outer one split among threads.
          const unsigned int a = axis == 0 ? 1 : 0;
          const unsigned int b = axis == 2 ? 1 : 2;
          // The filter's work units, as ITK's image sources hand them to their threader.
          this->GetMultiThreader()->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
          this->GetMultiThreader()->ParallelizeArray(
            0,
            static_cast<::itk::SizeValueType>(n[b]),
            [&](::itk::SizeValueType outer) {
              std::vector<double> line(static_cast<std::size_t>(length + 2 * radius));
              for (::itk::IndexValueType inner = 0; inner < n[a]; ++inner)
              {
                const ::itk::IndexValueType start =
                  static_cast<::itk::IndexValueType>(outer) * stride[b] + inner * stride[a];
                for (::itk::IndexValueType i = -radius; i < length + radius; ++i)
                {
                  const ::itk::IndexValueType j = std::min(std::max<::itk::IndexValueType>(i, 0), length - 1);
                  line[static_cast<std::size_t>(i + radius)] = static_cast<double>(in[start + j * step]);
                }
                for (::itk::IndexValueType i = 0; i < length; ++i)
                {
                  const double *window = line.data() + i;
                  double sum = 0.0;
                  for (::itk::IndexValueType k = 0; k < taps; ++k)
                    sum += kernel[static_cast<std::size_t>(k)] * window[k];
                  out[start + i * step] = static_cast<OutputPixelType>(sum);
                }
              }
            },
            nullptr);
        }

        SeparableMultiResolutionPyramidImageFilter(const Self &) = delete;
        void operator=(const Self &) = delete;
      };

      /** How the pyramid policy makes its pyramids: with their New(), but the
       *  toolkit's multi-resolution pyramid as the separable one. */
      template <class TPyramid>
      struct PyramidModelMaker
      {
        static typename TPyramid::Pointer New() { return TPyramid::New(); }
      };

      template <class TInputImage, class TOutputImage>
      struct PyramidModelMaker<::itk::MultiResolutionPyramidImageFilter<TInputImage, TOutputImage>>
      {
        using PyramidType = ::itk::MultiResolutionPyramidImageFilter<TInputImage, TOutputImage>;
        static typename PyramidType::Pointer New()
        {
          if constexpr (TInputImage::ImageDimension == 3 && TOutputImage::ImageDimension == 3)
            return SeparableMultiResolutionPyramidImageFilter<TInputImage, TOutputImage>::New().GetPointer();
          else
            return PyramidType::New();
        }
      };
    } // namespace itk
  } // namespace algorithm
} // namespace cvn

#endif
