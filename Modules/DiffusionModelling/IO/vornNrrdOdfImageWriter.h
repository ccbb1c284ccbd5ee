#ifndef vornNrrdOdfImageWriter_h
#define vornNrrdOdfImageWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a vorn::OdfImage as compressed NRRD (a vector of 252 floats per
   *  voxel). A missing input or location, or a failed write, is
   *  logged and thrown as vorn::Exception. */
  class NrrdOdfImageWriter : public AbstractFileWriter
  {
  public:
    NrrdOdfImageWriter();
    NrrdOdfImageWriter(const NrrdOdfImageWriter &other);
    ~NrrdOdfImageWriter() override;

    /** Supported for an ODF image, else Unsupported. */
    ConfidenceLevel GetConfidenceLevel() const override;
    void Write() override;
    NrrdOdfImageWriter *Clone() const override;
  };
} // namespace vorn

#endif
