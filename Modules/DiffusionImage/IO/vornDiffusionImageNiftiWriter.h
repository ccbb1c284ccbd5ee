#ifndef vornDiffusionImageNiftiWriter_h
#define vornDiffusionImageNiftiWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  class DwiVolumeSource;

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

    /** Takes the grid and the voxels from `source` (which the caller keeps
     *  alive while the writer writes) rather than from the input, whose
     *  voxels are then never read: only its gradients, b-value and image
     *  rotation. The bytes written are those of the input holding the same
     *  volumes. Null (the default) writes the input's voxels. */
    void SetVolumeSource(DwiVolumeSource *source) { m_VolumeSource = source; }

  protected:
    DiffusionImageNiftiWriter(const DiffusionImageNiftiWriter &other);

  private:
    DwiVolumeSource *m_VolumeSource = nullptr;
  };
} // namespace vorn

#endif
