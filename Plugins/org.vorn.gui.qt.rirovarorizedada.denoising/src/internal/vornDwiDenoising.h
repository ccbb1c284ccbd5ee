#ifndef vornDwiDenoising_h
#define vornDwiDenoising_h

#include "vornImage.h"

#include <itkGaussianRandomSpatialNeighborSubsampler.h>
#include <itkImage.h>
#include <itkImageToNeighborhoodSampleAdaptor.h>
#include <itkProcessObject.h>
#include <itkVectorImage.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <functional>

namespace vorn
{
  /** The per-volume denoising of the denoising view, free of Qt: each
   *  channel of a DWI is extracted, denoised as a 3-D image of 16-bit signed
   *  pixels and joined into a new DWI in channel order. */
  namespace DwiDenoising
  {
    /** The methods by their index in the view's filter box. */
    enum Method
    {
      TotalVariation = 0,
      DiscreteGaussian = 1,
      NonLocalMeans = 2
    };

    /** The form's parameters, with its defaults. */
    struct Parameters
    {
      Method method = TotalVariation;
      double tvLambda = 0.1;
      int tvIterations = 1;
      double gaussVariance = 1.0;
      unsigned int nlmSearchRadius = 4;
      unsigned int nlmNumPatches = 10;
      unsigned int nlmPatchSize = 1;
      unsigned int nlmIterations = 4;
    };

    using DwiType = itk::VectorImage<short, 3>;
    using ChannelType = itk::Image<short, 3>;
    using PatchSampleType =
      itk::Statistics::ImageToNeighborhoodSampleAdaptor<ChannelType, itk::ZeroFluxNeumannBoundaryCondition<ChannelType>>;
    using NlmSamplerType = itk::Statistics::GaussianRandomSpatialNeighborSubsampler<PatchSampleType, ChannelType::RegionType>;
    /** Called with each channel's filter before it runs (its input set). */
    using ChannelObserver = std::function<void(unsigned int channel, itk::ProcessObject *filter)>;

    /** The name of the result node: "TotalVariation", "Gauss" or "NLM". */
    const char *ResultName(Method method);
    /** The method as the failure messages name it. */
    const char *MethodName(Method method);

    /** The sampler of non-local means: radius r per axis, variance r x r,
     *  `patches` results requested. */
    NlmSamplerType::Pointer CreateNlmSampler(unsigned int radius, unsigned int patches);

    /** Denoises the first `channels` channels (0: all) and composes them, in
     *  channel order, into a vector image with the input's geometry. A
     *  failing filter throws an itk::ExceptionObject naming the method, the
     *  channel and the filter's reason. */
    DwiType::Pointer DenoiseChannels(const DwiType *dwi,
                                     const Parameters &parameters,
                                     unsigned int channels = 0,
                                     const ChannelObserver &observer = ChannelObserver());

    /** The denoised DWI: its voxels from DenoiseChannels (the buffer taken
     *  over), its properties a clone of the input's without the original
     *  gradient directions, completed by InitializeImage. The input must be
     *  a DWI. */
    Image::Pointer Denoise(Image *dwi, const Parameters &parameters, const ChannelObserver &observer = ChannelObserver());
  } // namespace DwiDenoising
} // namespace vorn

#endif
