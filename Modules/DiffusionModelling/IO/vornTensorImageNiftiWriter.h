#ifndef vornTensorImageNiftiWriter_h
#define vornTensorImageNiftiWriter_h

#include "vornModelImageWriter.h"
#include "vornTensorImage.h"

namespace vorn
{
  /** Writes a vorn::TensorImage to a NIfTI name (".nii", ".nii.gz") in the
   *  layout of NIfTI's symmetric-matrix intent, as ITK's NIfTI IO writes a
   *  DiffusionTensor3D image: 5-D (dim[5] = 6), NIFTI_INTENT_SYMMATRIX,
   *  intent_p1 = 3, the lower triangle row by row (xx, xy, yy, xz, yz, zz),
   *  world LPS tensors placed by the image's geometry. A missing input or
   *  location, or a failed write, throws vorn::Exception. Supported for a
   *  tensor image, else Unsupported (so that plain images go to the generic
   *  NIfTI writer). */
  class TensorImageNiftiWriter : public ModelImageWriter<TensorImage, TensorImageNiftiWriter>
  {
  public:
    TensorImageNiftiWriter();
    TensorImageNiftiWriter(const TensorImageNiftiWriter &other) = default;

    void Write() override;
  };
} // namespace vorn

#endif
