#ifndef itkFilledImageOnGrid_h
#define itkFilledImageOnGrid_h

#include <itkImageBase.h>

namespace itk
{
  /** A new image on the grid of `reference` (spacing, origin, direction and
   *  largest possible region), allocated and filled with `value`. Masks and
   *  count images of the model filters are made this way. */
  template <class TImage, unsigned int VDimension>
  typename TImage::Pointer FilledImageOnGrid(const ImageBase<VDimension> *reference,
                                             const typename TImage::PixelType &value)
  {
    auto image = TImage::New();
    image->SetSpacing(reference->GetSpacing());
    image->SetOrigin(reference->GetOrigin());
    image->SetDirection(reference->GetDirection());
    image->SetRegions(reference->GetLargestPossibleRegion());
    image->Allocate();
    image->FillBuffer(value);
    return image;
  }
} // namespace itk

#endif
