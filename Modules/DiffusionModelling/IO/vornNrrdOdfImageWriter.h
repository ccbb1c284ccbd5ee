#ifndef vornNrrdOdfImageWriter_h
#define vornNrrdOdfImageWriter_h

#include "vornModelImageWriter.h"
#include "vornOdfImage.h"

namespace vorn
{
  /** Writes a vorn::OdfImage as compressed NRRD (a vector of 252 floats per
   *  voxel). A missing input or location, or a failed write, is
   *  logged and thrown as vorn::Exception. */
  class NrrdOdfImageWriter : public ModelImageWriter<OdfImage, NrrdOdfImageWriter>
  {
  public:
    NrrdOdfImageWriter();
    NrrdOdfImageWriter(const NrrdOdfImageWriter &other) = default;

    void Write() override;
  };
} // namespace vorn

#endif
