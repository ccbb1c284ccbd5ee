#ifndef itkShToOdfImageFilter_hxx
#define itkShToOdfImageFilter_hxx

#include "itkOrientationDistributionFunction.h"
#include "itkShToOdfImageFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::CalcShBasis()
  {
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();
    m_ShBasis =
      vorn::sh::CalcShBasisForDirections(ShOrder, directions.as_matrix(), m_Toolkit == vorn::ShConvention::MRTRIX);
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::BeforeThreadedGenerateData()
  {
    this->CalcShBasis();
    m_Progress = std::make_unique<vorn::ConsoleProgress>(
      "SH to ODF", this->GetOutput()->GetRequestedRegion().GetNumberOfPixels());
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::AfterThreadedGenerateData()
  {
    m_Progress.reset();
  }

  template <class TPixelType, int ShOrder>
  void ShToOdfImageFilter<TPixelType, ShOrder>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    typename OutputImageType::PixelType odf;
    const SizeValueType row = region.GetSize(0);
    SizeValueType inRow = 0;
    for (; !out.IsAtEnd(); ++in, ++out)
    {
      if (++inRow == row)
      {
        m_Progress->Advance(row);
        inRow = 0;
      }
      const auto &c = in.Value();
      for (unsigned int i = 0; i < 252; ++i)
      {
        const float *row = m_ShBasis[i];
        float value = 0.0f;
        for (unsigned int k = 0; k < NumberOfCoefficients; ++k)
          value += row[k] * c[k];
        odf[i] = value;
      }
      out.Set(odf);
    }
  }
} // namespace itk

#endif
