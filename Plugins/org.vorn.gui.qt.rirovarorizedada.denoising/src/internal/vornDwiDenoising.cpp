/*
 * Splits a DWI into scalar volumes, filters each one and joins them again. Denoise checks the
 * input, passes the ITK image to DenoiseChannels, and then restores the diffusion properties on
 * the result. DenoiseChannels works through the volumes one after another; ChannelFilter gives it
 * a new, configured filter for each, while non-local means shares one sampler among them. The
 * first failing volume ends the run with an exception, so no partly denoised image is returned.
 */
#include "vornDwiDenoising.h"

#include "itkTotalVariationDenoisingImageFilter.h"
#include "itkVectorImageToImageFilter.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornGrabItkImageMemory.h"
#include "vornLog.h"

#include <itkComposeImageFilter.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkPatchBasedDenoisingImageFilter.h>

#include <string>

namespace
{
  using namespace vorn::DwiDenoising;
  using ExtractType = itk::VectorImageToImageFilter<short>;
  using TvType = itk::TotalVariationDenoisingImageFilter<ChannelType, ChannelType>;
  using GaussType = itk::DiscreteGaussianImageFilter<ChannelType, ChannelType>;
  using NlmType = itk::PatchBasedDenoisingImageFilter<ChannelType, ChannelType>;
  using ComposeType = itk::ComposeImageFilter<ChannelType, DwiType>;

  /** The method's filter for one channel, its input set. */
  itk::ImageToImageFilter<ChannelType, ChannelType>::Pointer ChannelFilter(const Parameters &parameters,
                                                                            NlmSamplerType *sampler)
  {
    // Only the parameters are set here; DenoiseChannels connects the input once the channel has
    // been extracted.
    switch (parameters.method)
    {
      case TotalVariation:
      {
        auto filter = TvType::New();
        filter->SetLambda(parameters.tvLambda);
        filter->SetNumberOfIterations(parameters.tvIterations);
        return filter.GetPointer();
      }
      case DiscreteGaussian:
      {
        auto filter = GaussType::New();
        filter->SetVariance(parameters.gaussVariance);
        return filter.GetPointer();
      }
      case NonLocalMeans:
      {
        auto filter = NlmType::New();
        // The form's patch size is a radius: 1 gives patches of 2 x 1 + 1 = 3 voxels along each
        // axis, and a volume thinner than that is refused by the filter.
        filter->SetPatchRadius(parameters.nlmPatchSize);
        filter->SetNoiseModel(NlmType::NoiseModelEnum::RICIAN);
        filter->UseSmoothDiscPatchWeightsOn();
        filter->UseFastTensorComputationsOn();
        filter->SetNumberOfIterations(parameters.nlmIterations);
        filter->SetSmoothingWeight(1.0);
        // The kernel bandwidth is estimated from the volume, so the form has no parameter for it.
        filter->SetKernelBandwidthEstimation(true);
        // This is the one sampler that DenoiseChannels made for the run. It is null for the other
        // methods, whose cases do not use it.
        filter->SetSampler(sampler);
        return filter.GetPointer();
      }
    }
    // Reached only with a value outside the enumeration, such as an integer cast to Method without
    // a range check.
    itkGenericExceptionMacro(<< "Unknown denoising method " << static_cast<int>(parameters.method) << ".");
  }
} // namespace

const char *vorn::DwiDenoising::ResultName(Method method)
{
  switch (method)
  {
    case TotalVariation:
      return "TotalVariation";
    case DiscreteGaussian:
      return "Gauss";
    case NonLocalMeans:
      return "NLM";
  }
  // A value outside the enumeration gives an empty name instead of an exception.
  return "";
}

const char *vorn::DwiDenoising::MethodName(Method method)
{
  switch (method)
  {
    case TotalVariation:
      return "Total-variation";
    case DiscreteGaussian:
      return "Discrete Gaussian";
    case NonLocalMeans:
      return "Non-local means";
  }
  return "";
}

vorn::DwiDenoising::NlmSamplerType::Pointer vorn::DwiDenoising::CreateNlmSampler(unsigned int radius,
                                                                                  unsigned int patches)
{
  auto sampler = NlmSamplerType::New();
  NlmSamplerType::RadiusType r;
  r.Fill(radius);
  sampler->SetRadius(r);
  // A variance of radius squared makes the standard deviation equal to the radius: radius 4 gives
  // variance 16. The product is computed as unsigned int before the cast; the form's largest
  // radius, 999, gives 998001 and fits.
  sampler->SetVariance(static_cast<double>(radius * radius));
  sampler->SetNumberOfResultsRequested(patches);
  return sampler;
}

vorn::DwiDenoising::DwiType::Pointer vorn::DwiDenoising::DenoiseChannels(const DwiType *dwi,
                                                                          const Parameters &parameters,
                                                                          unsigned int channels,
                                                                          const ChannelObserver &observer)
{
  if (dwi == nullptr)
    itkGenericExceptionMacro(<< "No image to denoise.");
  const unsigned int length = dwi->GetNumberOfComponentsPerPixel();
  // Zero and counts that are too large both mean all channels: of 7 channels, 0 or 9 selects 7,
  // while 3 selects the first three.
  if (channels == 0 || channels > length)
    channels = length;

  NlmSamplerType::Pointer sampler;
  if (parameters.method == NonLocalMeans)
  {
    sampler = CreateNlmSampler(parameters.nlmSearchRadius, parameters.nlmNumPatches);
    VORN_INFO << "Starting NLM denoising";
  }

  auto compose = ComposeType::New();
  for (unsigned int i = 0; i < channels; ++i)
  {
    // Each channel gets its own extractor and filter, so no output or state of the previous volume
    // is carried over.
    auto extract = ExtractType::New();
    extract->SetInput(dwi);
    extract->SetIndex(i);
    auto filter = ChannelFilter(parameters, sampler);
    try
    {
      // The extraction runs inside the try block as well, so its failure is reported with the
      // method and the volume. It also runs before the observer is called, which therefore sees a
      // filter whose input is already computed.
      extract->Update();
      filter->SetInput(extract->GetOutput());
      if (observer)
        observer(i, filter);
      filter->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      // The method and the volume belong to the reason the user reads.
      throw itk::ExceptionObject(e.GetFile(),
                                 e.GetLine(),
                                 std::string(MethodName(parameters.method)) + " denoising of volume " +
                                   std::to_string(i) + " failed: " + e.GetDescription(),
                                 e.GetLocation());
    }
    ChannelType::Pointer channel = filter->GetOutput();
    // Without its pipeline the volume stands alone: composing cannot run the filter again, and the
    // filter can be freed at the end of this pass.
    channel->DisconnectPipeline();
    // The input slot is the channel index, which keeps the volumes in line with the gradient
    // directions copied later.
    compose->SetInput(i, channel);
    if (parameters.method == NonLocalMeans)
      VORN_INFO << "Gradient " << i << " finished";
  }
  // Composing is outside the try block, so an error here carries no method or volume in its text.
  compose->Update();
  DwiType::Pointer result = compose->GetOutput();
  result->DisconnectPipeline();
  return result;
}

vorn::Image::Pointer vorn::DwiDenoising::Denoise(Image *dwi, const Parameters &parameters, const ChannelObserver &observer)
{
  if (!DiffusionPropertyHelper::IsDiffusionWeightedImage(dwi))
    itkGenericExceptionMacro(<< "Input is not a diffusion-weighted image!");
  DwiType::Pointer input = DiffusionPropertyHelper::GetItkVectorImage(dwi);
  DwiType::Pointer denoised = DenoiseChannels(input, parameters, 0, observer);
  // The result takes over the voxel buffer of the denoised image, which avoids a second copy of
  // all volumes.
  Image::Pointer result = GrabItkImageMemory(denoised.GetPointer(), nullptr, nullptr, true);
  // The properties must be copied before InitializeImage, which completes them; the copy leaves
  // out the original gradient directions.
  DiffusionPropertyHelper::CopyProperties(dwi, result, true);
  DiffusionPropertyHelper::InitializeImage(result);
  return result;
}
