/*
 * Samples each voxel's tensor along 252 fixed directions and normalises the samples to sum 1.
 * BeforeThreadedGenerateData installs a zero-filled output image before the threads start, because
 * they fetch it through GetOutput. Each thread then works from its own copy of the directions and
 * writes only to its region.
 */
#ifndef itkTensorImageToOdfImageFilter_hxx
#define itkTensorImageToOdfImageFilter_hxx

#include "itkOrientationDistributionFunction.h"
#include "itkTensorImageToOdfImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include "vornLog.h"

#include <cmath>

namespace itk
{
  template <class TInputValue, class TOutputValue>
  void TensorImageToOdfImageFilter<TInputValue, TOutputValue>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    auto output = OutputImageType::New();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    output->SetRegions(input->GetLargestPossibleRegion());
    output->Allocate();
    typename OutputImageType::PixelType zero;
    zero.Fill(TOutputValue(0));
    output->FillBuffer(zero);
    this->SetNumberOfRequiredOutputs(1);
    this->SetNthOutput(0, output);
  }

  template <class TInputValue, class TOutputValue>
  void TensorImageToOdfImageFilter<TInputValue, TOutputValue>::DynamicThreadedGenerateData(
    const OutputImageRegionType &region)
  {
    // The matrix holds one direction per column. Copying it to a float array keeps the arithmetic
    // below in single precision.
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();
    float dir[252][3];
    for (unsigned int i = 0; i < 252; ++i)
      for (unsigned int k = 0; k < 3; ++k)
        dir[i][k] = static_cast<float>(directions(k, i));

    ImageRegionConstIterator<InputImageType> in(this->GetInput(), region);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), region);
    typename OutputImageType::PixelType odf;
    for (; !out.IsAtEnd(); ++out, ++in)
    {
      if (this->GetAbortGenerateData())
      {
        ProcessAborted e(__FILE__, __LINE__);
        e.SetDescription("Filter execution was aborted by an external request");
        throw e;
      }
      const auto &t = in.Get();
      const float xx = t[0], xy = t[1], xz = t[2], yy = t[3], yz = t[4], zz = t[5];
      float values[252];
      float sum = 0.0f;
      for (unsigned int i = 0; i < 252; ++i)
      {
        const float x = dir[i][0], y = dir[i][1], z = dir[i][2];
        // a, b and c are the product of the tensor and the direction; their dot product with the
        // direction gives the value. For a diagonal tensor (0.002, 0.001, 0.001) and direction (1,
        // 0, 0) it is 0.002.
        const float a = (xx * x + xy * y) + xz * z;
        const float b = (xy * x + yy * y) + yz * z;
        const float c = (xz * x + yz * y) + zz * z;
        float value = (a * x + b * y) + c * z;
        // A single NaN left in place would make the sum NaN, and the voxel would then not be
        // normalised.
        if (value < 0.0f || std::isnan(value))
          value = 0.0f;
        values[i] = value;
      }
      for (unsigned int i = 0; i < 252; ++i)
        sum += values[i];
      // The test avoids 0/0 in a voxel whose values are all zero.
      for (unsigned int i = 0; i < 252; ++i)
        odf[i] = static_cast<TOutputValue>(sum > 0.0f ? values[i] / sum : values[i]);
      out.Set(odf);
    }
    VORN_INFO << "one thread finished ODF estimation";
  }
} // namespace itk

#endif
