#ifndef itkFaceNeighbourhood_h
#define itkFaceNeighbourhood_h

#include <itkIntTypes.h>
#include <itkMacro.h>

#include <array>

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

  /** The buffer offsets of the six face neighbours of a pixel of the image,
   *  in the order -z, -y, -x, +x, +y, +z (ascending neighbourhood order). */
  template <class TImage>
  std::array<OffsetValueType, 6> FaceNeighbourOffsets(const TImage *image)
  {
    static_assert(TImage::ImageDimension == 3, "face neighbours of 3-D images");
    const OffsetValueType *table = image->GetOffsetTable();
    return {{-table[2], -table[1], -1, 1, table[1], table[2]}};
  }

  /** True when every face neighbour of every pixel of the region lies in the
   *  image's buffered region, so that the buffer can be read without checks. */
  template <class TImage>
  bool FaceNeighboursBuffered(const TImage *image, const typename TImage::RegionType &region)
  {
    typename TImage::RegionType padded = region;
    padded.PadByRadius(1);
    return image->GetBufferedRegion().IsInside(padded);
  }

  /** Calls f(first index of the line, length) for every line along x of the region. */
  template <class TRegion, class F>
  void ForEachLine(const TRegion &region, F &&f)
  {
    static_assert(TRegion::ImageDimension == 3, "lines of 3-D regions");
    const auto index = region.GetIndex();
    const auto size = region.GetSize();
    if (size[0] == 0)
      return;
    auto start = index;
    for (SizeValueType z = 0; z < size[2]; ++z)
      for (SizeValueType y = 0; y < size[1]; ++y)
      {
        start[1] = index[1] + static_cast<IndexValueType>(y);
        start[2] = index[2] + static_cast<IndexValueType>(z);
        f(start, size[0]);
      }
  }
} // namespace itk

#endif
