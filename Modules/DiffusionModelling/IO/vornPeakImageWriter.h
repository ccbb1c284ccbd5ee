#ifndef vornPeakImageWriter_h
#define vornPeakImageWriter_h

#include "vornModelImageWriter.h"
#include "vornPeakImage.h"

namespace vorn
{
  /** Writes a vorn::PeakImage so that the peak image reader and MRtrix3 read
   *  it back unchanged: ".peak" and ".nrrd" (exactly, as the reader decides)
   *  as compressed NRRD marked as peaks, with world LPS vectors; NIfTI names
   *  as NIfTI with world RAS vectors (x and y negated). Any other name, a
   *  missing input or location, or a failed write throws vorn::Exception.
   *  Supported for a peak image, else Unsupported. */
  class PeakImageWriter : public ModelImageWriter<PeakImage, PeakImageWriter>
  {
  public:
    PeakImageWriter();
    PeakImageWriter(const PeakImageWriter &other) = default;

    void Write() override;
  };
} // namespace vorn

#endif
