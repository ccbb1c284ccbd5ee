#ifndef vornFiberBundleDicomWriter_h
#define vornFiberBundleDicomWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes one FiberBundle as a DICOM Tractography Results object with one
   *  track set of one track per fiber (points as float, no axis flipped),
   *  taking patient identifiers and codes from the bundle's "DICOM."
   *  properties ("0" where one is missing). Every write is a new instance (a
   *  new SOP Instance UID); study, series and frame of reference are the
   *  properties' where they hold UIDs, new ones where not, and the instance
   *  the properties name is the object's reference. A write that DCMTK
   *  refuses in part throws and leaves no file. Registers itself with the IO
   *  registry of the fiber bundle module when constructed. */
  class FiberBundleDicomWriter : public AbstractFileWriter
  {
  public:
    FiberBundleDicomWriter();
    ~FiberBundleDicomWriter() override;

    void Write() override;
    FiberBundleDicomWriter *Clone() const override;

  protected:
    /** A copy holds no registration. */
    FiberBundleDicomWriter(const FiberBundleDicomWriter &other);

  private:
    us::ServiceRegistration<AbstractFileWriter> m_ServiceRegistration;
  };
} // namespace vorn

#endif
