#ifndef vornFiberBundleTckReader_h
#define vornFiberBundleTckReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads an MRtrix ".tck" streamline file (single-file layout: a text
   *  header, then point triples at the offset that "file: . <offset>" gives)
   *  into one FiberBundle. The file's x and y are negated into world
   *  coordinates. The data type may be Float32 or Float64, little- or
   *  big-endian. Other extensions give an empty result. Registers itself with
   *  the IO registry of the fiber bundle module when constructed. */
  class FiberBundleTckReader : public AbstractFileReader
  {
  public:
    FiberBundleTckReader();
    ~FiberBundleTckReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    FiberBundleTckReader *Clone() const override;

  protected:
    /** A copy holds no registration. */
    FiberBundleTckReader(const FiberBundleTckReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
