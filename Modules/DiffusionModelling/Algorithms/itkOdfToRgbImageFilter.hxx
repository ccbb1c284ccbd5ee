/*
 * Colours an ODF image voxel by voxel: the output is prepared from the input, then
 * ModelColour::Rgba turns each voxel's values and the shared direction table into one pixel.
 */
#ifndef itkOdfToRgbImageFilter_hxx
#define itkOdfToRgbImageFilter_hxx

#include "itkModelColour.h"
#include "itkOdfToRgbImageFilter.h"
#include "itkOrientationDistributionFunction.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TInputImage, class TOutputImage>
  void OdfToRgbImageFilter<TInputImage, TOutputImage>::GenerateData()
  {
    const InputImageType *input = this->GetInput();
    OutputImageType *output = this->GetOutput();
    ModelColour::AllocateLike(output, input);
    // The table is shared by the whole process, so it must not be freed here.
    const auto &directions = *OrientationDistributionFunction<float, 252>::InitializeDirections();

    ImageRegionConstIterator<InputImageType> in(input, input->GetLargestPossibleRegion());
    ImageRegionIterator<OutputImageType> out(output, output->GetLargestPossibleRegion());
    // Voxels are paired by walking order alone; the double end test stops at the shorter region.
    for (; !in.IsAtEnd() && !out.IsAtEnd(); ++in, ++out)
      out.Set(ModelColour::Rgba(in.Value().GetDataPointer(), directions));
  }
} // namespace itk

#endif
