/*
 * Copies a vector image without the listed channels and builds the direction list for the shorter
 * pixel. BeforeThreadedGenerateData validates the settings, allocates the output and fills the
 * directions; the threads then copy the kept channels region by region. Both steps walk the input
 * channels in ascending order and ask IsRemoved, which keeps output channel c and direction c
 * matched.
 */
#ifndef itkRemoveDwiChannelFilter_hxx
#define itkRemoveDwiChannelFilter_hxx

#include "itkRemoveDwiChannelFilter.h"

#include "vornLog.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <algorithm>
#include <iostream>

namespace itk
{
  template <class TScalar>
  RemoveDwiChannelFilter<TScalar>::RemoveDwiChannelFilter()
  {
    this->SetNumberOfRequiredInputs(1);
  }

  template <class TScalar>
  bool RemoveDwiChannelFilter<TScalar>::IsRemoved(unsigned int channel) const
  {
    return std::find(m_ChannelsToRemove.begin(), m_ChannelsToRemove.end(), channel) != m_ChannelsToRemove.end();
  }

  template <class TScalar>
  void RemoveDwiChannelFilter<TScalar>::BeforeThreadedGenerateData()
  {
    const InputImageType *input = this->GetInput();
    const unsigned int numChannels = input->GetVectorLength();
    // Comparing counts is enough to catch a list that names every channel, because the loop below
    // refuses duplicates and indices out of range. A list longer than the channel count must
    // contain one or the other. For an image with channels, an empty list passes and keeps them
    // all.
    if (numChannels == m_ChannelsToRemove.size())
      itkExceptionMacro(<< "No channels remaining!");

    // An index out of range or listed twice would make the copy write past the
    // output pixel, and a short container would be read past its end.
    for (std::size_t i = 0; i < m_ChannelsToRemove.size(); ++i)
    {
      const unsigned int channel = m_ChannelsToRemove[i];
      if (channel >= numChannels)
        itkExceptionMacro(<< "Channel index " << channel << " out of bounds: the image has " << numChannels
                          << " channels!");
      // Only the entries before i are searched, so in the list 2, 5, 2 the third entry is the one
      // refused.
      if (std::find(m_ChannelsToRemove.begin(), m_ChannelsToRemove.begin() + i, channel) !=
          m_ChannelsToRemove.begin() + i)
        itkExceptionMacro(<< "Channel index " << channel << " listed more than once!");
    }
    if (m_InputDirections.IsNull())
      itkExceptionMacro(<< "No gradient directions set!");
    if (m_InputDirections->Size() < numChannels)
      itkExceptionMacro(<< "Gradient container holds " << m_InputDirections->Size() << " directions for "
                        << numChannels << " channels!");

    OutputImageType *output = this->GetOutput();
    output->SetSpacing(input->GetSpacing());
    output->SetOrigin(input->GetOrigin());
    output->SetDirection(input->GetDirection());
    output->SetLargestPossibleRegion(input->GetLargestPossibleRegion());
    output->SetBufferedRegion(input->GetLargestPossibleRegion());
    output->SetRequestedRegion(input->GetLargestPossibleRegion());
    // The difference cannot wrap below zero: the checks above leave distinct, valid indices, fewer
    // than there are channels. It has to be set before Allocate, which sizes the buffer from it.
    output->SetVectorLength(numChannels - static_cast<unsigned int>(m_ChannelsToRemove.size()));
    output->Allocate(true);

    m_OutputDirections = GradientDirectionContainerType::New();
    for (unsigned int i = 0; i < numChannels; ++i)
    {
      if (IsRemoved(i))
        continue;
      // Appending at the current size numbers the kept directions without gaps: with channel 1 of
      // 4 removed, input directions 0, 2 and 3 become 0, 1 and 2.
      m_OutputDirections->InsertElement(m_OutputDirections->Size(), m_InputDirections->ElementAt(i));
      VORN_INFO << "Using channel " << i;
    }
  }

  template <class TScalar>
  void RemoveDwiChannelFilter<TScalar>::DynamicThreadedGenerateData(const OutputImageRegionType &outputRegionForThread)
  {
    const unsigned int numChannels = this->GetInput()->GetVectorLength();
    // Worked out once per region so that the voxel loop does not search the removal list; entry c
    // is the input channel that feeds output channel c.
    std::vector<unsigned int> kept;
    for (unsigned int i = 0; i < numChannels; ++i)
      if (!IsRemoved(i))
        kept.push_back(i);

    ImageRegionConstIterator<InputImageType> in(this->GetInput(), outputRegionForThread);
    ImageRegionIterator<OutputImageType> out(this->GetOutput(), outputRegionForThread);
    for (; !out.IsAtEnd(); ++in, ++out)
    {
      // Both pixels view the images' own memory: the copy allocates nothing.
      const typename InputImageType::PixelType source = in.Get();
      typename OutputImageType::PixelType target = out.Get();
      // Writing to target changes the output buffer directly, which is why no Set follows.
      for (std::size_t c = 0; c < kept.size(); ++c)
        target[c] = source[kept[c]];
    }
    // One insertion per line, so that the pieces' lines do not interleave.
    std::cout << "One Thread finished calculation\n" << std::flush;
  }
} // namespace itk

#endif
