#ifndef itkSmoothDwiChannels_h
#define itkSmoothDwiChannels_h

#include "vornException.h"

#include <itkComposeImageFilter.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkImage.h>
#include <itkVectorImage.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

namespace itk
{
  /** A new DWI whose every channel is the input's channel smoothed on its own
   *  by a discrete Gaussian of the given variance (not sigma) on all three
   *  axes, with the spacing taken into account. A failure of a channel's
   *  Gaussian passes unchanged; a failure to put the channels together is
   *  rethrown as vorn::Exception. */
  template <class TPixel>
  typename VectorImage<TPixel, 3>::Pointer SmoothDwiChannels(const VectorImage<TPixel, 3> *dwi, double variance)
  {
    using DwiType = VectorImage<TPixel, 3>;
    using ChannelType = Image<TPixel, 3>;
    auto select = VectorIndexSelectionCastImageFilter<DwiType, ChannelType>::New();
    select->SetInput(dwi);
    auto compose = ComposeImageFilter<ChannelType, DwiType>::New();
    for (unsigned int c = 0; c < dwi->GetNumberOfComponentsPerPixel(); ++c)
    {
      select->SetIndex(c);
      auto gaussian = DiscreteGaussianImageFilter<ChannelType, ChannelType>::New();
      gaussian->SetInput(select->GetOutput());
      gaussian->SetVariance(variance);
      gaussian->Update();
      typename ChannelType::Pointer smoothed = gaussian->GetOutput();
      smoothed->DisconnectPipeline();
      compose->SetInput(c, smoothed);
    }
    try
    {
      compose->Update();
    }
    catch (const ExceptionObject &e)
    {
      vornThrow() << "[VectorImage.GaussianSmoothing] !! Failed with ITK Exception: " << e.what();
    }
    return compose->GetOutput();
  }
} // namespace itk

#endif
