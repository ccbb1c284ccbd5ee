#ifndef itkTractDensityImageFilter_hxx
#define itkTractDensityImageFilter_hxx

#include "itkTractDensityImageFilter.h"
#include "vornLog.h"
#include "vornTractogramImageGrid.h"

#include <itkImageRegionIterator.h>

#include <boost/timer/progress_display.hpp>

#include <iostream>
#include <type_traits>

namespace itk
{
  template <class OutputImageType, class ReferenceImageType>
  void TractDensityImageFilter<OutputImageType, ReferenceImageType>::GenerateData()
  {
    vorn::RequireFiberBundle(m_FiberBundle, "TractDensityImageFilter");
    vorn::RequireUpsamplingFactor(m_UpsamplingFactor, "TractDensityImageFilter");
    m_CoveredVoxelCount = 0;
    m_MaxDensity = 0;

    OutputImageType *output = this->GetOutput();
    const ReferenceImageType *reference = nullptr;
    if (m_UseImageGeometry && m_ReferenceImage.IsNotNull())
    {
      VORN_INFO << "TractDensityImageFilter: using image geometry";
      reference = m_ReferenceImage;
    }
    else
      VORN_INFO << "TractDensityImageFilter: using fiber bundle geometry";
    vorn::InitializeTractogramImage(output,
                                    m_FiberBundle.GetPointer(),
                                    reference,
                                    m_UpsamplingFactor,
                                    vorn::TractogramGridRule::CentredCeil,
                                    "TractDensityImageFilter");

    VORN_INFO << "TractDensityImageFilter: starting image generation";
    vtkSmartPointer<vtkPolyData> fibers = m_FiberBundle->GetFiberPolyData();
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    const auto region = output->GetLargestPossibleRegion();
    boost::timer::progress_display progress(numFibers, std::cout);
    for (unsigned int i = 0; i < numFibers; ++i)
    {
      ++progress;
      const double weight = m_FiberBundle->GetFiberWeight(i);
      vorn::ForEachFiberSegment(output,
                                fibers,
                                i,
                                [&](const auto &, const auto &, const auto &pieces)
                                {
                                  for (const auto &piece : pieces)
                                  {
                                    if (!region.IsInside(piece.first))
                                      continue;
                                    OutPixelType &value = output->GetPixel(piece.first);
                                    if (value == 0)
                                      ++m_CoveredVoxelCount;
                                    switch (m_OutputMode)
                                    {
                                    case BinaryEnvelope:
                                      value = 1;
                                      break;
                                    case VisitationCount:
                                      value = static_cast<OutPixelType>(value + 1);
                                      break;
                                    default:
                                    {
                                      const double sum = static_cast<double>(value) + weight * piece.second;
                                      // Integer images keep the low bits of the truncated sum.
                                      if (std::is_integral<OutPixelType>::value)
                                        value = static_cast<OutPixelType>(static_cast<long long>(sum));
                                      else
                                        value = static_cast<OutPixelType>(sum);
                                    }
                                    }
                                  }
                                });
    }

    ImageRegionIterator<OutputImageType> it(output, region);
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      if (it.Get() > m_MaxDensity)
        m_MaxDensity = it.Get();

    if (!m_KeepAbsoluteValues && m_OutputMode != BinaryEnvelope)
    {
      VORN_INFO << "TractDensityImageFilter: max-normalizing output image";
      if (m_MaxDensity > 0)
        for (it.GoToBegin(); !it.IsAtEnd(); ++it)
          it.Set(static_cast<OutPixelType>(it.Get() / m_MaxDensity));
    }
    if (m_InvertImage)
    {
      VORN_INFO << "TractDensityImageFilter: inverting image";
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
        it.Set(static_cast<OutPixelType>(1 - it.Get()));
    }
    VORN_INFO << "TractDensityImageFilter: finished processing";
  }
} // namespace itk

#endif
