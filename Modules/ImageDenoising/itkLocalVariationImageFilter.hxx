#ifndef itkLocalVariationImageFilter_hxx
#define itkLocalVariationImageFilter_hxx

#include "itkFaceNeighbourhood.h"
#include "itkLocalVariationImageFilter.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkProgressReporter.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

#include <cmath>

namespace itk
{
  template <class TIn, class TOut>
  void LocalVariationImageFilter<TIn, TOut>::GenerateInputRequestedRegion()
  {
    Superclass::GenerateInputRequestedRegion();
    PadAndCropRequestedRegion(const_cast<TIn *>(this->GetInput()), 1);
  }

  template <class TIn, class TOut>
  void LocalVariationImageFilter<TIn, TOut>::ThreadedGenerateData(const OutputImageRegionType &region,
                                                                  ThreadIdType threadId)
  {
    const TIn *input = this->GetInput();
    TOut *output = this->GetOutput();
    typename TIn::SizeType radius;
    radius.Fill(1);
    ProgressReporter progress(this, threadId, region.GetNumberOfPixels(), 100);
    ZeroFluxNeumannBoundaryCondition<TIn> boundary;
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<TIn> faces;
    for (const auto &face : faces(input, region, radius))
    {
      ConstShapedNeighborhoodIterator<TIn> it(radius, input, face);
      it.OverrideBoundaryCondition(&boundary);
      ActivateFaceNeighbours(it);
      ImageRegionIterator<TOut> out(output, face);
      for (it.GoToBegin(), out.GoToBegin(); !it.IsAtEnd(); ++it, ++out)
      {
        const double centre = static_cast<double>(it.GetCenterPixel());
        float sum = 0;
        for (auto n = it.Begin(); !n.IsAtEnd(); ++n)
        {
          // Exact for integer pixels: |d| <= 65535, d^2 < 2^53.
          const double d = static_cast<double>(n.Get()) - centre;
          sum = static_cast<float>(static_cast<double>(sum) + d * d);
        }
        out.Set(static_cast<typename TOut::PixelType>(std::sqrt(static_cast<double>(sum) + 0.0001)));
        progress.CompletedPixel();
      }
    }
  }
} // namespace itk

#endif
