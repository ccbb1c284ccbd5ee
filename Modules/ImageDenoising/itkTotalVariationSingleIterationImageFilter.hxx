#ifndef itkTotalVariationSingleIterationImageFilter_hxx
#define itkTotalVariationSingleIterationImageFilter_hxx

#include "itkFaceNeighbourhood.h"
#include "itkLocalVariationImageFilter.h"
#include "itkTotalVariationSingleIterationImageFilter.h"

#include <itkConstShapedNeighborhoodIterator.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNeighborhoodAlgorithm.h>
#include <itkProgressReporter.h>
#include <itkZeroFluxNeumannBoundaryCondition.h>

namespace itk
{
  template <class TIn, class TOut>
  TotalVariationSingleIterationImageFilter<TIn, TOut>::TotalVariationSingleIterationImageFilter()
    : m_LocalVariation(LocalVariationImageType::New())
  {
    this->DynamicMultiThreadingOff();
  }

  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::GenerateInputRequestedRegion()
  {
    Superclass::GenerateInputRequestedRegion();
    PadAndCropRequestedRegion(const_cast<TIn *>(this->GetInput()), 1);
  }

  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::BeforeThreadedGenerateData()
  {
    // The threaded pass reads f at every output pixel.
    if (m_UnfilteredImage.IsNull())
      itkExceptionMacro(<< "No unfiltered image set.");
    const auto &largest = this->GetInput()->GetLargestPossibleRegion();
    if (!m_UnfilteredImage->GetBufferedRegion().IsInside(largest))
      itkExceptionMacro(<< "The unfiltered image's region " << m_UnfilteredImage->GetBufferedRegion()
                        << " does not cover the input's region " << largest);

    using VariationFilterType = LocalVariationImageFilter<TIn, LocalVariationImageType>;
    auto variation = VariationFilterType::New();
    variation->SetInput(this->GetInput());
    variation->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
    variation->Update();
    m_LocalVariation = variation->GetOutput();
  }

  template <class TIn, class TOut>
  void TotalVariationSingleIterationImageFilter<TIn, TOut>::ThreadedGenerateData(const OutputImageRegionType &region,
                                                                                 ThreadIdType threadId)
  {
    using OutputPixelType = typename TOut::PixelType;
    const TIn *input = this->GetInput();
    TOut *output = this->GetOutput();
    typename TIn::SizeType radius;
    radius.Fill(1);
    ProgressReporter progress(this, threadId, region.GetNumberOfPixels(), 100);
    ZeroFluxNeumannBoundaryCondition<TIn> inputBoundary;
    ZeroFluxNeumannBoundaryCondition<LocalVariationImageType> variationBoundary;
    NeighborhoodAlgorithm::ImageBoundaryFacesCalculator<TIn> faces;
    double w[6];
    for (const auto &face : faces(input, region, radius))
    {
      ConstShapedNeighborhoodIterator<TIn> u(radius, input, face);
      ConstShapedNeighborhoodIterator<LocalVariationImageType> lv(radius, m_LocalVariation, face);
      u.OverrideBoundaryCondition(&inputBoundary);
      lv.OverrideBoundaryCondition(&variationBoundary);
      ActivateFaceNeighbours(u);
      ActivateFaceNeighbours(lv);
      ImageRegionConstIterator<TIn> f(m_UnfilteredImage, face);
      ImageRegionIterator<TOut> out(output, face);
      for (u.GoToBegin(), lv.GoToBegin(); !u.IsAtEnd(); ++u, ++lv, ++f, ++out)
      {
        const double centre = 1.0 / static_cast<double>(lv.GetCenterPixel());
        double weightSum = 0;
        unsigned int k = 0;
        for (auto n = lv.Begin(); !n.IsAtEnd(); ++n, ++k)
        {
          w[k] = 1.0 / static_cast<double>(n.Get()) + centre;
          weightSum += w[k];
        }
        const double s = weightSum + m_Lambda;
        auto v = static_cast<OutputPixelType>(m_Lambda / s * static_cast<double>(f.Get()));
        k = 0;
        for (auto n = u.Begin(); !n.IsAtEnd(); ++n, ++k)
          v = static_cast<OutputPixelType>(w[k] / s * static_cast<double>(n.Get()) + static_cast<double>(v));
        out.Set(v);
        progress.CompletedPixel();
      }
    }
  }
} // namespace itk

#endif
