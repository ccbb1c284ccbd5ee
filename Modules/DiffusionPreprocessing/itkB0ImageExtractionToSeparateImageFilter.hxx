/*
 * Copies the chosen b0 channels of a vector image into consecutive volumes of a 4-D image.
 * GenerateData gets the channel list first, because its length is the size of the fourth axis,
 * then sets geometry and memory of the output, and last fills one volume per channel.
 */
#ifndef itkB0ImageExtractionToSeparateImageFilter_hxx
#define itkB0ImageExtractionToSeparateImageFilter_hxx

#include "itkB0ImageExtractionToSeparateImageFilter.h"
#include "itkSelectB0Channels.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TInputImagePixelType, class TOutputImagePixelType>
  B0ImageExtractionToSeparateImageFilter<TInputImagePixelType,
                                         TOutputImagePixelType>::B0ImageExtractionToSeparateImageFilter()
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TInputImagePixelType, class TOutputImagePixelType>
  void B0ImageExtractionToSeparateImageFilter<TInputImagePixelType, TOutputImagePixelType>::GenerateData()
  {
    const InputImageType *input = this->GetInput();
    const std::vector<unsigned int> b0Channels = SelectB0Channels(this, m_Directions, input->GetVectorLength(), m_ReferenceBValue);
    const typename InputImageType::RegionType inRegion = input->GetLargestPossibleRegion();

    typename OutputImageType::SpacingType spacing;
    typename OutputImageType::PointType origin;
    typename OutputImageType::DirectionType direction;
    typename OutputImageType::RegionType region;
    // The identity supplies the fourth row and column; the loop below overwrites the 3 x 3 spatial
    // part only.
    direction.SetIdentity();
    for (unsigned int d = 0; d < 3; ++d)
    {
      spacing[d] = input->GetSpacing()[d];
      origin[d] = input->GetOrigin()[d];
      // The start index is carried over with the size, so a region that does not begin at 0 keeps
      // its physical position.
      region.SetIndex(d, inRegion.GetIndex(d));
      region.SetSize(d, inRegion.GetSize(d));
      for (unsigned int e = 0; e < 3; ++e)
        direction[d][e] = input->GetDirection()[d][e];
    }
    spacing[3] = 1.0;
    origin[3] = 0.0;
    region.SetIndex(3, 0);
    region.SetSize(3, b0Channels.size());

    OutputImageType *output = this->GetOutput();
    output->SetSpacing(spacing);
    output->SetOrigin(origin);
    output->SetDirection(direction);
    output->SetRegions(region);
    output->Allocate();

    for (std::size_t m = 0; m < b0Channels.size(); ++m)
    {
      // The region is cut to one step of the fourth axis, so both iterators visit the voxels in
      // the same order. With b0 channels 0 and 7, volume 0 receives channel 0 and volume 1
      // receives channel 7.
      typename OutputImageType::RegionType volume = region;
      volume.SetIndex(3, static_cast<IndexValueType>(m));
      volume.SetSize(3, 1);
      ImageRegionConstIterator<InputImageType> in(input, inRegion);
      ImageRegionIterator<OutputImageType> out(output, volume);
      for (; !out.IsAtEnd(); ++in, ++out)
        out.Set(static_cast<TOutputImagePixelType>(in.Get()[b0Channels[m]]));
    }
  }
} // namespace itk

#endif
