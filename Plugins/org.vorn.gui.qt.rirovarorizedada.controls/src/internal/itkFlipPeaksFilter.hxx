/*
 * Copies a 4-D peak image while negating the chosen vector components. Threads work on separate
 * output regions and share only the input and the flip flags, which they just read.
 */
#ifndef itkFlipPeaksFilter_hxx
#define itkFlipPeaksFilter_hxx

#include "itkFlipPeaksFilter.h"

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>

#include <cmath>

namespace itk
{
  template <class PixelType>
  FlipPeaksFilter<PixelType>::FlipPeaksFilter()
  {
    this->SetNumberOfRequiredInputs(1);
    // Makes ITK call DynamicThreadedGenerateData, the variant this filter overrides.
    this->DynamicMultiThreadingOn();
  }

  template <class PixelType>
  void FlipPeaksFilter<PixelType>::BeforeThreadedGenerateData()
  {
    // Only takes the input; nothing to prepare.
    (void)this->GetInput();
  }

  template <class PixelType>
  void FlipPeaksFilter<PixelType>::DynamicThreadedGenerateData(const OutputImageRegionType &outputRegion)
  {
    const InputImageType *input = this->GetInput();
    OutputImageType *output = this->GetOutput();
    ImageRegionConstIterator<InputImageType> in(input, outputRegion);
    ImageRegionIterator<OutputImageType> out(output, outputRegion);
    // The index along the fourth axis from the buffer offset: one 3-D volume
    // per step along it.
    const OffsetValueType volume = input->GetOffsetTable()[3];
    const OffsetValueType start = input->GetBufferedRegion().GetIndex(3);
    const PixelType *buffer = input->GetBufferPointer();
    for (; !in.IsAtEnd(); ++in, ++out)
    {
      const OffsetValueType offset = &in.Value() - buffer;
      const OffsetValueType t = start + offset / volume;
      // With 1000 voxels per volume, start 0 and offset 4200, t is 4 and c is 1, the y component.
      // Adding 3 keeps c in 0 to 2 for a negative index: t = -1 gives 2, not -1.
      const int c = static_cast<int>(((t % 3) + 3) % 3);
      const bool flip = (c == 0 && m_FlipX) || (c == 1 && m_FlipY) || (c == 2 && m_FlipZ);
      out.Set(flip ? -in.Get() : in.Get());
    }
  }
} // namespace itk

#endif
