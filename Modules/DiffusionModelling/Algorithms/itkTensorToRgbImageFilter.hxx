#ifndef itkTensorToRgbImageFilter_hxx
#define itkTensorToRgbImageFilter_hxx

#include "itkModelColour.h"
#include "itkTensorToRgbImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <cmath>

namespace itk
{
  template <class TInputImage, class TOutputImage>
  void TensorToRgbImageFilter<TInputImage, TOutputImage>::GenerateData()
  {
    const InputImageType *input = this->GetInput();
    OutputImageType *output = this->GetOutput();
    ModelColour::AllocateLike(output, input);
    // Pieces of the region on ITK's threads while this one waits, each walked
    // as the whole would be.
    this->GetMultiThreader()->SetNumberOfWorkUnits(this->GetNumberOfWorkUnits());
    this->GetMultiThreader()->template ParallelizeImageRegion<InputImageType::ImageDimension>(
      input->GetLargestPossibleRegion(),
      [input, output](const typename InputImageType::RegionType &piece) { ColourPiece(input, output, piece); },
      this); // progress reported, an abort honoured, as in ITK's own threaded filters
  }

  template <class TInputImage, class TOutputImage>
  void TensorToRgbImageFilter<TInputImage, TOutputImage>::ColourPiece(const InputImageType *input,
                                                                      OutputImageType *output,
                                                                      const typename InputImageType::RegionType &piece)
  {
    ImageRegionConstIterator<InputImageType> in(input, piece);
    ImageRegionIterator<OutputImageType> out(output, piece);
    using TensorType = typename InputImageType::PixelType;
    typename TensorType::EigenValuesArrayType eigenValues;
    typename TensorType::EigenVectorsMatrixType eigenVectors;
    for (; !in.IsAtEnd() && !out.IsAtEnd(); ++in, ++out)
    {
      const TensorType t = in.Get();
      const double xx = t[0], xy = t[1], xz = t[2], yy = t[3], yz = t[4], zz = t[5];
      const double s = xx * xx + yy * yy + zz * zz + 2.0 * (xy * xy + xz * xz + yz * yz);
      const double trace = xx + yy + zz;
      const double q = 3.0 * s - trace * trace;
      const float fa = (s > 0.0 && q > 0.0) ? static_cast<float>(std::sqrt(q / (2.0 * s))) : 0.0f;

      typename OutputImageType::PixelType pixel;
      // Without anisotropy every byte is 0, whatever the direction (even NaN
      // times 0 gives 0): the eigen-analysis is needed only for the others.
      if (fa == 0.0f)
      {
        pixel.Fill(0);
        out.Set(pixel);
        continue;
      }
      t.ComputeEigenAnalysis(eigenValues, eigenVectors);
      for (unsigned int k = 0; k < 3; ++k)
        pixel[k] = ModelColour::ToByte(std::fabs(static_cast<float>(eigenVectors(2, k))) * fa);
      pixel[3] = ModelColour::ToByte(fa);
      out.Set(pixel);
    }
  }
} // namespace itk

#endif
