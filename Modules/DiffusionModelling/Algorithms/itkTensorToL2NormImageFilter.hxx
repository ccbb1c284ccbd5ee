/*
 * Walks input and output over the same region in step and writes one scalar per tensor, reading
 * nothing but the voxel at hand, so pieces can run on different threads.
 */
#ifndef itkTensorToL2NormImageFilter_hxx
#define itkTensorToL2NormImageFilter_hxx

#include "itkTensorToL2NormImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <cmath>

namespace itk
{
  template <class TInputImage, class TOutputImage>
  void
  TensorToL2NormImageFilter<TInputImage, TOutputImage>::DynamicThreadedGenerateData(const OutputImageRegionType &region)
  {
    typedef typename TInputImage::PixelType::ValueType ValueType;
    typedef typename TOutputImage::PixelType OutputPixelType;

    ImageRegionConstIterator<TInputImage> in(this->GetInput(), region);
    ImageRegionIterator<TOutputImage> out(this->GetOutput(), region);
    for (; !out.IsAtEnd(); ++in, ++out)
    {
      // Tested at every voxel, so a cancelled run leaves the rest of its piece unwritten.
      if (this->GetAbortGenerateData())
      {
        ProcessAborted aborted(__FILE__, __LINE__);
        aborted.SetDescription("TensorToL2NormImageFilter aborted.");
        throw aborted;
      }
      const typename TInputImage::PixelType t = in.Get();
      // The six stored values are the upper triangle, row by row.
      const ValueType xx = t[0], xy = t[1], xz = t[2], yy = t[3], yz = t[4], zz = t[5];
      if (xx == 0 && xy == 0 && xz == 0 && yy == 0 && yz == 0 && zz == 0)
      {
        out.Set(0);
        continue;
      }
      const ValueType squares = xx * xx + yy * yy + zz * zz;
      const ValueType xyxz = xy * xz, xzyz = xz * yz, xyyz = xy * yz;
      // The products are formed in ValueType and 2.0 lifts the sum to double: xx = 1, xy = 2, xz =
      // 3, others 0 gives √13.
      const double sum = squares + 2.0 * xyxz + 2.0 * xzyz + 2.0 * xyyz;
      out.Set(static_cast<OutputPixelType>(std::sqrt(sum)));
    }
  }
} // namespace itk

#endif
