#ifndef vornDiffusionImageNiftiWriter_h
#define vornDiffusionImageNiftiWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a DWI as a 4-D short NIfTI file (one volume per component) with
   *  FSL side files stem.bvals and stem.bvecs. NIfTI has no measurement
   *  frame: an applied frame is folded into the written directions. */
  class DiffusionImageNiftiWriter : public AbstractFileWriter
  {
  public:
    DiffusionImageNiftiWriter();
    ~DiffusionImageNiftiWriter() override;

    /** Supported for a DWI, else Unsupported. */
    ConfidenceLevel GetConfidenceLevel() const override;
    /** Throws vorn::Exception for no input, no file name or an extension other
     *  than ".nii"/".nii.gz"; a name without extension gets ".nii.gz". */
    void Write() override;
    DiffusionImageNiftiWriter *Clone() const override;

  protected:
    DiffusionImageNiftiWriter(const DiffusionImageNiftiWriter &other);
  };
} // namespace vorn

#endif
