#ifndef vornTensorImageNiftiWriter_h
#define vornTensorImageNiftiWriter_h

#include "vornModelImageWriter.h"
#include "vornTensorImage.h"

namespace vorn
{
  /** Writes a vorn::TensorImage to a NIfTI name (".nii", ".nii.gz") as FSL's
   *  dtifit does, so that FSL, DIPY and the tensor reader take it as it was
   *  meant: a 4-D float image of six volumes (xx, xy, xz, yy, yz, zz) in FSL's
   *  frame (TensorFileLayout::NiftiFrame), placed by the image's geometry,
   *  its intent a symmetric matrix (NIFTI_INTENT_SYMMATRIX) so that the
   *  toolkit reads it back as a tensor image, not as SH coefficients. A
   *  missing input or location, or a failed write, throws vorn::Exception.
   *  Supported for a tensor image, else Unsupported (so that plain images go
   *  to the generic NIfTI writer). */
  class TensorImageNiftiWriter : public ModelImageWriter<TensorImage, TensorImageNiftiWriter>
  {
  public:
    TensorImageNiftiWriter();
    TensorImageNiftiWriter(const TensorImageNiftiWriter &other) = default;

    void Write() override;
  };
} // namespace vorn

#endif
