/*
 * Averages the chosen b0 channels voxel by voxel into a 3-D image with the geometry of the input.
 * GenerateData asks SelectB0Channels for the channel list, walks the whole image once per listed
 * channel while adding to one float image, and casts that image to the output pixel type last.
 */
#ifndef itkB0ImageExtractionImageFilter_hxx
#define itkB0ImageExtractionImageFilter_hxx

#include "itkB0ImageExtractionImageFilter.h"
#include "itkSelectB0Channels.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TInputImagePixelType, class TOutputImagePixelType>
  B0ImageExtractionImageFilter<TInputImagePixelType, TOutputImagePixelType>::B0ImageExtractionImageFilter()
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TInputImagePixelType, class TOutputImagePixelType>
  void B0ImageExtractionImageFilter<TInputImagePixelType, TOutputImagePixelType>::GenerateData()
  {
    const InputImageType *input = this->GetInput();
    const std::vector<unsigned int> b0Channels = SelectB0Channels(this, m_Directions, input->GetVectorLength(), m_ReferenceBValue);
    const typename InputImageType::RegionType region = input->GetLargestPossibleRegion();

    // Each volume's share is divided before it is added, and the running sum is
    // kept in single precision.
    using SumImageType = Image<float, 3>;
    typename SumImageType::Pointer sum = SumImageType::New();
    sum->SetRegions(region);
    sum->SetSpacing(input->GetSpacing());
    sum->SetOrigin(input->GetOrigin());
    sum->SetDirection(input->GetDirection());
    // The true argument zero-fills the buffer; the accumulation needs that, because it reads each
    // voxel before the first write to it.
    sum->Allocate(true);

    // With two b0 channels that hold 100 and 103 in a voxel, the sum goes from 0 to 50 to 101.5,
    // and an integer output pixel becomes 101.
    const double count = static_cast<double>(b0Channels.size());
    for (const unsigned int channel : b0Channels)
    {
      ImageRegionConstIterator<InputImageType> in(input, region);
      ImageRegionIterator<SumImageType> acc(sum, region);
      for (; !acc.IsAtEnd(); ++in, ++acc)
        acc.Set(static_cast<float>(static_cast<double>(in.Get()[channel]) / count + static_cast<double>(acc.Get())));
    }

    OutputImageType *output = this->GetOutput();
    output->SetRegions(region);
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    output->Allocate();

    ImageRegionConstIterator<SumImageType> acc(sum, region);
    ImageRegionIterator<OutputImageType> out(output, region);
    for (; !out.IsAtEnd(); ++acc, ++out)
      out.Set(static_cast<TOutputImagePixelType>(acc.Get()));
  }
} // namespace itk

#endif
