#ifndef vornDiffusionImageNrrdWriter_h
#define vornDiffusionImageNrrdWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a DWI as one compressed NRRD file whose header carries the
   *  diffusion keys ("modality", "measurement frame", "DWMRI_b-value",
   *  "DWMRI_gradient_%04d"). */
  class DiffusionImageNrrdWriter : public AbstractFileWriter
  {
  public:
    DiffusionImageNrrdWriter();
    ~DiffusionImageNrrdWriter() override;

    /** Supported for a DWI, else Unsupported. */
    ConfidenceLevel GetConfidenceLevel() const override;
    /** Throws vorn::Exception for no input, no file name or an extension other
     *  than ".nrrd"/".dwi"; a name without extension gets ".nrrd". */
    void Write() override;
    DiffusionImageNrrdWriter *Clone() const override;

  protected:
    DiffusionImageNrrdWriter(const DiffusionImageNrrdWriter &other);
  };
} // namespace vorn

#endif
