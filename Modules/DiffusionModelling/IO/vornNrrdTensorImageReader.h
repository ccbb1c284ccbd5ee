#ifndef vornNrrdTensorImageReader_h
#define vornNrrdTensorImageReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads tensor images (".dti"): NIfTI or NRRD files of 6 or 9 values per
   *  voxel, as vector components or along a fourth axis (9: a full matrix row
   *  by row, whose upper triangle is used), in the order (xx, xy, xz, yy, yz,
   *  zz). An NRRD measurement frame F turns each tensor T into F T F^T; NIfTI
   *  tensors are FSL's (TensorFileLayout::NiftiFrame) and are turned into
   *  world tensors the same way, but for the layout of the symmetric-matrix
   *  intent (TensorFileLayout::NiftiForm), which holds world tensors in its
   *  own order; that intent on another shape is refused. The header of a NRRD is read and checked
   *  once, by NrrdTensorSlabReader, as the index app's slab route reads it; a
   *  file of the tensor writer's layout is then read through it straight into
   *  the image that is kept (held once, inflated once, its completeness
   *  checked on that pass), other layouts through its IO. Failures throw
   *  itk::ImageFileReaderException with the reason alone. */
  class NrrdTensorImageReader : public AbstractFileReader
  {
  public:
    NrrdTensorImageReader();
    NrrdTensorImageReader(const NrrdTensorImageReader &other);
    ~NrrdTensorImageReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    NrrdTensorImageReader *Clone() const override;

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
