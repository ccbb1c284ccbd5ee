#ifndef vornFiberBundleVtkWriter_h
#define vornFiberBundleVtkWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes one FiberBundle as VTK poly data: legacy (file version 4.2, which
   *  older readers parse) or XML, binary or ASCII, as the options say, never
   *  by the file name. An output location without extension gets ".fib". A
   *  failed write throws and leaves no file.
   *
   *  Writing a bundle whose RAS flag is clear works on the bundle's own poly
   *  data: with an array option on, the bundle's weight or colour array is
   *  attached to its poly data and stays there; with it off, the array is
   *  detached for the write and the bundle's own one attached again after it.
   *  Do not use the bundle from another thread meanwhile.
   *
   *  Registers itself with the IO registry of the fiber bundle module when
   *  constructed. */
  class FiberBundleVtkWriter : public AbstractFileWriter
  {
  public:
    FiberBundleVtkWriter();
    ~FiberBundleVtkWriter() override;

    void Write() override;
    FiberBundleVtkWriter *Clone() const override;

  protected:
    FiberBundleVtkWriter(const FiberBundleVtkWriter &other);
  };
} // namespace vorn

#endif
