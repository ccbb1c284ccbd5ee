#ifndef vornDwiVolumeSource_h
#define vornDwiVolumeSource_h

#include <itkVectorImage.h>

#include <cstddef>
#include <functional>

namespace vorn
{
  /** The voxels of a DWI handed to a writer one volume at a time, for a
   *  caller that never holds the whole DWI in memory (the DICOM loader
   *  writing a NIfTI file): the grid, then the volumes in file order. */
  class DwiVolumeSource
  {
  public:
    /** Converts `count` values of one volume where they lie. */
    using Conversion = std::function<void(short *values, std::size_t count)>;
    /** Hands each volume already written, in order, to the conversion and
     *  writes back what it made of it. */
    using Rewrite = std::function<void(const Conversion &)>;

    virtual ~DwiVolumeSource() = default;
    /** The DWI's region, spacing, origin, direction and volume count (its
     *  components per pixel); no voxels are allocated. */
    virtual const itk::VectorImage<short, 3> &GetGrid() const = 0;
    /** Fills `volume` (x fastest, then y and z) with volume v; called once
     *  for each v, in order from 0. */
    virtual void FillVolume(std::size_t v, short *volume) = 0;
    /** Called once after the last volume. Where the values can only be
     *  converted once all are known (a rule for the whole series), the
     *  source converts them through `rewrite`. */
    virtual void Finish(const Rewrite &rewrite) { (void)rewrite; }
  };
} // namespace vorn

#endif
