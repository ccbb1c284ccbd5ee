#ifndef vornNrrdTensorImageWriter_h
#define vornNrrdTensorImageWriter_h

#include "vornModelImageWriter.h"
#include "vornTensorImage.h"

namespace vorn
{
  /** Writes a vorn::TensorImage as compressed NRRD (six floats per voxel: xx,
   *  xy, xz, yy, yz, zz) of world (LPS) tensors, declared by an identity
   *  measurement frame. A missing input or location, or a failed write, is
   *  logged and thrown as vorn::Exception. */
  class NrrdTensorImageWriter : public ModelImageWriter<TensorImage, NrrdTensorImageWriter>
  {
  public:
    NrrdTensorImageWriter();
    NrrdTensorImageWriter(const NrrdTensorImageWriter &other) = default;

    void Write() override;
  };
} // namespace vorn

#endif
