#ifndef vornFiberBundleTrackVisWriter_h
#define vornFiberBundleTrackVisWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes one FiberBundle as a TrackVis file (through TrackVisFiberReader)
   *  with the bundle's TrackVis header. An output location without extension
   *  gets ".trk". A failed write throws and leaves no file. Registers itself
   *  with the IO registry of the fiber bundle module when constructed. */
  class FiberBundleTrackVisWriter : public AbstractFileWriter
  {
  public:
    FiberBundleTrackVisWriter();
    ~FiberBundleTrackVisWriter() override;

    void Write() override;
    FiberBundleTrackVisWriter *Clone() const override;

  protected:
    FiberBundleTrackVisWriter(const FiberBundleTrackVisWriter &other);
  };
} // namespace vorn

#endif
