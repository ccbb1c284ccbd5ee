#ifndef itkSmoothDwiChannels_h
#define itkSmoothDwiChannels_h

#include "vornException.h"

#include <itkGaussianOperator.h>
#include <itkMacro.h>
#include <itkMultiThreaderBase.h>
#include <itkVectorImage.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace itk
{
  namespace smoothing
  {
    /** The coefficients of the discrete Gaussian of the given variance (in
     *  voxels) that DiscreteGaussianImageFilter uses by default (maximum error
     *  0.01, at most 32 coefficients). */
    inline std::vector<double> GaussianKernel(double variance)
    {
      GaussianOperator<double, 3> gaussian;
      gaussian.SetDirection(0);
      gaussian.SetVariance(variance);
      gaussian.SetMaximumKernelWidth(32);
      gaussian.SetMaximumError(0.01);
      gaussian.CreateDirectional();
      return std::vector<double>(gaussian.Begin(), gaussian.End());
    }

    /** One pass of the kernel along one axis over every channel: each output
     *  value is the coefficients' weighted sum of its neighbours along the
     *  axis (an index beyond the image taken from the nearest border voxel),
     *  accumulated in double in kernel order and cast to the pixel type. The
     *  lines along the axis are shared among the threads; every value is
     *  computed alone, so the result does not depend on the threads. */
    template <class TPixel>
    void SmoothAxis(const TPixel *in,
                    TPixel *out,
                    const Size<3> &size,
                    unsigned int channels,
                    unsigned int axis,
                    const std::vector<double> &kernel)
    {
      const SizeValueType length = size[axis];
      SizeValueType stride = channels;
      for (unsigned int a = 0; a < axis; ++a)
        stride *= size[a];
      // The lines: the two other axes, the lower one fastest.
      const unsigned int first = axis == 0 ? 1 : 0;
      const unsigned int second = axis == 2 ? 1 : 2;
      const SizeValueType lines = size[first] * size[second];
      const SizeValueType firstStride = channels * (first == 0 ? 1 : size[0]);
      const SizeValueType secondStride = channels * (second == 1 ? size[0] : size[0] * size[1]);
      const long radius = static_cast<long>(kernel.size() / 2);
      const long last = static_cast<long>(length) - 1;

      // Many small chunks of lines: the threads that run take the chunks of those that wait.
      const MultiThreaderBase::Pointer threader = MultiThreaderBase::New();
      threader->SetNumberOfWorkUnits(16 * threader->GetMaximumNumberOfThreads());
      threader->ParallelizeArray(
          0,
          lines,
          [&](SizeValueType line)
          {
            const SizeValueType start =
                (line % size[first]) * firstStride + (line / size[first]) * secondStride;
            std::vector<double> sum(channels);
            for (long p = 0; p <= last; ++p)
            {
              std::fill(sum.begin(), sum.end(), 0.0);
              for (long k = -radius; k <= radius; ++k)
              {
                const long q = std::min(std::max(p + k, 0L), last);
                const double weight = kernel[k + radius];
                const TPixel *neighbour = in + start + q * stride;
                for (unsigned int c = 0; c < channels; ++c)
                  sum[c] += weight * static_cast<double>(neighbour[c]);
              }
              TPixel *target = out + start + p * stride;
              for (unsigned int c = 0; c < channels; ++c)
                target[c] = static_cast<TPixel>(sum[c]);
            }
          },
          nullptr);
    }
  } // namespace smoothing

  /** A new DWI whose every channel is the input's channel smoothed on its own
   *  by a discrete Gaussian of the given variance (not sigma) on all three
   *  axes, with the spacing taken into account: the separable filter of
   *  DiscreteGaussianImageFilter (defaults, zero-flux borders), applied along
   *  z, then y, then x, each pass rounded to the pixel type as that filter
   *  does for an integer output. The passes run over all channels at once
   *  and in parallel. A spacing of 0 throws itk::ExceptionObject; an ITK
   *  failure to allocate the result is rethrown as vorn::Exception. */
  template <class TPixel>
  typename VectorImage<TPixel, 3>::Pointer SmoothDwiChannels(const VectorImage<TPixel, 3> *dwi, double variance)
  {
    using DwiType = VectorImage<TPixel, 3>;
    const unsigned int channels = dwi->GetNumberOfComponentsPerPixel();
    const typename DwiType::RegionType region = dwi->GetBufferedRegion();
    std::vector<double> kernels[3];
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      const double spacing = dwi->GetSpacing()[axis];
      if (spacing == 0.0)
        itkGenericExceptionMacro(<< "Pixel spacing cannot be zero");
      kernels[axis] = smoothing::GaussianKernel(variance / (spacing * spacing));
    }

    typename DwiType::Pointer smoothed = DwiType::New();
    std::vector<TPixel> between;
    try
    {
      smoothed->CopyInformation(dwi);
      smoothed->SetRegions(region);
      smoothed->SetVectorLength(channels);
      smoothed->Allocate();
      between.resize(region.GetNumberOfPixels() * channels);
    }
    catch (const ExceptionObject &e)
    {
      vornThrow() << "[VectorImage.GaussianSmoothing] !! Failed with ITK Exception: " << e.what();
    }
    if (region.GetNumberOfPixels() == 0 || channels == 0)
      return smoothed;

    const Size<3> size = region.GetSize();
    TPixel *out = smoothed->GetBufferPointer();
    smoothing::SmoothAxis(dwi->GetBufferPointer(), out, size, channels, 2, kernels[2]);
    smoothing::SmoothAxis<TPixel>(out, between.data(), size, channels, 1, kernels[1]);
    smoothing::SmoothAxis<TPixel>(between.data(), out, size, channels, 0, kernels[0]);
    return smoothed;
  }
} // namespace itk

#endif
