#ifndef vornPeakImageReader_h
#define vornPeakImageReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads peak images: 4-D scalar images of three values per peak along the
   *  fourth axis. ".peak" and ".nrrd" (exactly) are read as NRRD, every other
   *  name as NIfTI. The image is named after the file and its peak lines are
   *  built while loading. */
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
