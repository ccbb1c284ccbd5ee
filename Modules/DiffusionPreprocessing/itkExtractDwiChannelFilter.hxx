/*
 * Copies one channel of a multi-channel image into a scalar image, voxel by voxel. The channel
 * index is checked once before the threads start, so the loop that each thread runs over its own
 * region reads the component without a test of its own.
 */
#ifndef itkExtractDwiChannelFilter_hxx
#define itkExtractDwiChannelFilter_hxx

#include "itkExtractDwiChannelFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

namespace itk
{
  template <class TScalar>
  ExtractDwiChannelFilter<TScalar>::ExtractDwiChannelFilter() : m_ChannelIndex(0)
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TScalar>
  void ExtractDwiChannelFilter<TScalar>::BeforeThreadedGenerateData()
  {
    // An index equal to the channel count is refused too: with 4 channels, 3 is the highest one
    // accepted.
    if (m_ChannelIndex >= this->GetInput()->GetVectorLength())
      itkExceptionMacro(<< "Index out of bounds!");
  }

  template <class TScalar>
  void ExtractDwiChannelFilter<TScalar>::DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread)
  {
    ImageRegionConstIterator<InputImageType> in(this->GetInput(), outputRegionForThread);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), outputRegionForThread);
    for (; !out.IsAtEnd(); ++in, ++out)
      out.Set(in.Get()[m_ChannelIndex]);
  }
} // namespace itk

#endif
