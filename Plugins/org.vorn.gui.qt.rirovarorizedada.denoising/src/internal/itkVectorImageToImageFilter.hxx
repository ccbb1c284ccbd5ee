/*
 * Checks the component index, gives the output the input's full region and geometry, and copies
 * the chosen component voxel by voxel.
 */
#ifndef itkVectorImageToImageFilter_hxx
#define itkVectorImageToImageFilter_hxx

#include "itkVectorImageToImageFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TPixelType>
  void VectorImageToImageFilter<TPixelType>::GenerateData()
  {
    const InputImageType *input = this->GetInput();
    const unsigned int length = input->GetNumberOfComponentsPerPixel();
    if (m_Index >= length)
      itkExceptionMacro(<< "Channel index " << m_Index << " is outside the vector length " << length << ".");

    OutputImageType *output = this->GetOutput();
    // All three output regions get the input's largest region, so Allocate reserves the whole
    // volume. The direction is copied earlier, by ITK's default GenerateOutputInformation.
    const typename InputImageType::RegionType region = input->GetLargestPossibleRegion();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetLargestPossibleRegion(region);
    output->SetBufferedRegion(region);
    output->SetRequestedRegion(region);
    output->Allocate();

    ImageRegionConstIterator<InputImageType> in(input, region);
    ImageRegionIterator<OutputImageType> out(output, region);
    // Both iterators walk the same region, so they stay on the same voxel and end together.
    for (; !in.IsAtEnd(); ++in, ++out)
      out.Set(in.Get()[m_Index]);
  }
} // namespace itk

#endif
