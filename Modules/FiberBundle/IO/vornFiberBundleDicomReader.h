#ifndef vornFiberBundleDicomReader_h
#define vornFiberBundleDicomReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads a DICOM Tractography Results object: one FiberBundle per track
   *  set, coordinates as stored (no axis flipped), with the object's
   *  identifiers and the track set's codes as "DICOM." string properties.
   *  Registers itself with the IO registry of the fiber bundle module when
   *  constructed. */
  class FiberBundleDicomReader : public AbstractFileReader
  {
  public:
    FiberBundleDicomReader();
    ~FiberBundleDicomReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    FiberBundleDicomReader *Clone() const override;

  protected:
    /** A copy holds no registration. */
    FiberBundleDicomReader(const FiberBundleDicomReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
