/*
 * Runs the denoising as a chain of single-step filters inside GenerateData. Each pass reads the
 * current image u and the constant copy f, and its result replaces u for the next pass. After the
 * last pass u is cast pixel by pixel into the output, which is allocated for the whole image.
 */
#ifndef itkTotalVariationDenoisingImageFilter_hxx
#define itkTotalVariationDenoisingImageFilter_hxx

#include "itkTotalVariationDenoisingImageFilter.h"
#include "itkTotalVariationSingleIterationImageFilter.h"

#include <itkCastImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <iostream>

namespace itk
{
  template <class TIn, class TOut>
  void TotalVariationDenoisingImageFilter<TIn, TOut>::GenerateData()
  {
    // Two copies of the input: the current image u and the unfiltered image f.
    auto copy = [this]()
    {
      auto cast = CastImageFilter<TIn, TIn>::New();
      cast->SetInput(this->GetInput());
      // Input and output types are equal here, so an in-place cast could take over the input's
      // buffer; turning that off gives the copy its own pixels.
      cast->InPlaceOff();
      cast->Update();
      typename TIn::Pointer image = cast->GetOutput();
      image->DisconnectPipeline();
      return image;
    };
    typename TIn::Pointer u = copy();
    typename TIn::Pointer f = copy();

    using StepType = TotalVariationSingleIterationImageFilter<TIn, TIn>;
    for (int k = 1; k <= m_NumberOfIterations; ++k)
    {
      auto step = StepType::New();
      step->SetInput(u);
      step->SetUnfilteredImage(f);
      step->SetLambda(m_Lambda);
      step->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
      step->UpdateLargestPossibleRegion();
      u = step->GetOutput();
      // Once detached, u outlives the step that made it, and updating the next step does not reach
      // back into this one.
      u->DisconnectPipeline();
      std::cout << "Iteration " << k << "/" << m_NumberOfIterations << std::endl;
    }

    TOut *output = this->GetOutput();
    output->SetSpacing(u->GetSpacing());
    output->SetLargestPossibleRegion(u->GetLargestPossibleRegion());
    output->SetBufferedRegion(u->GetLargestPossibleRegion());
    output->Allocate();
    ImageRegionConstIterator<TIn> in(u, u->GetLargestPossibleRegion());
    ImageRegionIterator<TOut> out(output, output->GetLargestPossibleRegion());
    for (; !in.IsAtEnd(); ++in, ++out)
      out.Set(static_cast<typename TOut::PixelType>(in.Get()));
  }
} // namespace itk

#endif
