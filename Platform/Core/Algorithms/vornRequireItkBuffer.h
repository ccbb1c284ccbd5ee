#ifndef vornRequireItkBuffer_h
#define vornRequireItkBuffer_h

#include "vornException.h"

namespace vorn
{
  /** Throws vorn::Exception, naming the caller, unless the ITK image exists
   *  and buffers its whole largest region: only then can its buffer stand for
   *  the image. */
  template <typename TItkImage>
  void RequireItkBuffer(const TItkImage *itkImage, const char *caller)
  {
    if (itkImage == nullptr)
      vornThrow() << caller << ": the ITK image is null.";
    if (itkImage->GetBufferPointer() == nullptr)
      vornThrow() << caller << ": the ITK image has no pixel buffer.";
    if (itkImage->GetBufferedRegion() != itkImage->GetLargestPossibleRegion())
      vornThrow() << caller << ": the ITK image buffers only part of its largest region.";
  }
} // namespace vorn

#endif
