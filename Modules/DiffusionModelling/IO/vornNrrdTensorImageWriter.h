#ifndef vornNrrdTensorImageWriter_h
#define vornNrrdTensorImageWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a vorn::TensorImage as compressed NRRD (six floats per voxel: xx,
   *  xy, xz, yy, yz, zz) of world (LPS) tensors, declared by an identity
   *  measurement frame. A missing input or location, or a failed write, is
   *  logged and thrown as vorn::Exception. */
  class NrrdTensorImageWriter : public AbstractFileWriter
  {
  public:
    NrrdTensorImageWriter();
    NrrdTensorImageWriter(const NrrdTensorImageWriter &other);
    ~NrrdTensorImageWriter() override;

    /** Supported for a tensor image, else Unsupported. */
    ConfidenceLevel GetConfidenceLevel() const override;
    void Write() override;
    NrrdTensorImageWriter *Clone() const override;
  };
} // namespace vorn

#endif
