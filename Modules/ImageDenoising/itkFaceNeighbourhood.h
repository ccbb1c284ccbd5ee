#ifndef itkFaceNeighbourhood_h
#define itkFaceNeighbourhood_h

#include <itkMacro.h>

namespace itk
{
  /** Grows the input's requested region by `radius` on every side and crops
   *  it to the input's largest possible region. A grown region wholly outside
   *  is still set as the requested region, then
   *  InvalidRequestedRegionError ("Requested region outside possible region.",
   *  location "unknown") is thrown. A null input is left alone. */
  template <class TImage>
  void PadAndCropRequestedRegion(TImage *input, unsigned int radius)
  {
    if (input == nullptr)
      return;
    typename TImage::RegionType requested = input->GetRequestedRegion();
    requested.PadByRadius(radius);
    if (requested.Crop(input->GetLargestPossibleRegion()))
    {
      input->SetRequestedRegion(requested);
      return;
    }
    input->SetRequestedRegion(requested);
    InvalidRequestedRegionError e(__FILE__, __LINE__);
    e.SetLocation("unknown");
    e.SetDescription("Requested region outside possible region.");
    e.SetDataObject(input);
    throw e;
  }

  /** Activates the six face neighbours of a radius-1 shaped neighbourhood
   *  iterator. The iterator keeps its active offsets in ascending
   *  neighbourhood order, so they are visited as -z, -y, -x, +x, +y, +z. */
  template <class TIterator>
  void ActivateFaceNeighbours(TIterator &it)
  {
    typename TIterator::OffsetType offset;
    for (unsigned int axis = 0; axis < TIterator::Dimension; ++axis)
      for (int step : {-1, 1})
      {
        offset.Fill(0);
        offset[axis] = step;
        it.ActivateOffset(offset);
      }
  }
} // namespace itk

#endif
