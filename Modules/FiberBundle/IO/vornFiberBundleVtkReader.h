#ifndef vornFiberBundleVtkReader_h
#define vornFiberBundleVtkReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads a tractogram stored as VTK poly data, legacy (ASCII or binary,
   *  file versions 4.2 and 5.1) or XML, whatever the file is called, into one
   *  FiberBundle with its "FIBER_WEIGHTS" and "FIBER_COLORS". Registers itself
   *  with the IO registry of the fiber bundle module when constructed. */
  class FiberBundleVtkReader : public AbstractFileReader
  {
  public:
    FiberBundleVtkReader();
    ~FiberBundleVtkReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    FiberBundleVtkReader *Clone() const override;

  protected:
    /** A copy holds no registration. */
    FiberBundleVtkReader(const FiberBundleVtkReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
