#ifndef vornFiberBundleTrackVisReader_h
#define vornFiberBundleTrackVisReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads a TrackVis ".trk" file (through TrackVisFiberReader) into one
   *  FiberBundle. Other extensions give an empty result. Registers itself with
   *  the IO registry of the fiber bundle module when constructed. */
  class FiberBundleTrackVisReader : public AbstractFileReader
  {
  public:
    FiberBundleTrackVisReader();
    /** The reader's description in the IO registry. */
    static const char *Description() { return "TrackVis Fiber Bundle Reader"; }
    ~FiberBundleTrackVisReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    FiberBundleTrackVisReader *Clone() const override;

  protected:
    /** A copy holds no registration. */
    FiberBundleTrackVisReader(const FiberBundleTrackVisReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
