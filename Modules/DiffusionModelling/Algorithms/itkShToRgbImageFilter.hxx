/*
 * Turns each voxel's coefficients into 252 ODF amplitudes and then into one colour. The basis
 * matrix is built before the threads start and is only read by them, so the regions need no
 * locking.
 */
#ifndef itkShToRgbImageFilter_hxx
#define itkShToRgbImageFilter_hxx

#include "itkModelColour.h"
#include "itkOrientationDistributionFunction.h"
#include "itkShToRgbImageFilter.h"
#include "vornDiffusionModellingHelperFunctions.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TInputImage, int ShOrder, class TOutputImage>
  void ShToRgbImageFilter<TInputImage, ShOrder, TOutputImage>::BeforeThreadedGenerateData()
  {
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();
    // The flag is true for every convention except FSL.
    m_ShBasis = vorn::sh::CalcShBasisForDirections(ShOrder, directions.as_matrix(),
                                                   m_ShConvention != vorn::ShConvention::FSL);
  }

  template <class TInputImage, int ShOrder, class TOutputImage>
  void ShToRgbImageFilter<TInputImage, ShOrder, TOutputImage>::DynamicThreadedGenerateData(
    const OutputImageRegionType &region)
  {
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();
    const unsigned int n = m_ShBasis.cols();
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    // Local to the call, so concurrent regions do not share the buffer; each voxel overwrites all
    // 252 values.
    float odf[252];
    for (; !out.IsAtEnd(); ++in, ++out)
    {
      const auto &c = in.Value();
      for (unsigned int i = 0; i < 252; ++i)
      {
        const float *row = m_ShBasis[i];
        float value = 0.0f;
        // One amplitude is the dot product of a direction's basis row with the voxel's
        // coefficients.
        for (unsigned int k = 0; k < n; ++k)
          value += row[k] * c[k];
        odf[i] = value;
      }
      out.Set(ModelColour::Rgba(odf, directions));
    }
  }
} // namespace itk

#endif
