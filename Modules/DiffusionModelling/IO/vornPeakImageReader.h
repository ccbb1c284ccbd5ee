#ifndef vornPeakImageReader_h
#define vornPeakImageReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads peak images: 4-D scalar images of three values per peak along the
   *  fourth axis. ".peak" and ".nrrd" (exactly) are read as NRRD, every other
   *  name as NIfTI. NRRD vectors are world LPS as they stand; NIfTI vectors
   *  are world RAS, as MRtrix3 writes them, and are turned into LPS. A peak
   *  with a component that is not finite (MRtrix3's NaN for a peak a voxel
   *  does not have) is read as the zero vector, an absent peak. The image
   *  is named after the file and its peak lines are built while loading. */
  class PeakImageReader : public AbstractFileReader
  {
  public:
    PeakImageReader();
    PeakImageReader(const PeakImageReader &other);
    ~PeakImageReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    PeakImageReader *Clone() const override;

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
