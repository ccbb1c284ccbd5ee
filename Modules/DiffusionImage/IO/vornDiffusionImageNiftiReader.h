#ifndef vornDiffusionImageNiftiReader_h
#define vornDiffusionImageNiftiReader_h

#include "vornAbstractFileReader.h"
#include "vornImage.h"

#include <itkTimeStamp.h>

namespace vorn
{
  /** Reads a DWI from NIfTI (".nii", ".nii.gz") with FSL side files, or from a
   *  Bruker 2dseq file with its method file: one short vector component per
   *  volume. Option "Apply image rotation to gradients" (default true): the
   *  bvecs run along the voxel axes as FSL writes them (x negated when the
   *  voxel-to-world matrix has a positive determinant) and are turned into
   *  world directions; switched off, they are taken as world (LPS) directions
   *  as they stand. Reads once per object. */
  class DiffusionImageNiftiReader : public AbstractFileReader
  {
  public:
    DiffusionImageNiftiReader();
    ~DiffusionImageNiftiReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    DiffusionImageNiftiReader *Clone() const override;

    /** Reads NIfTI files through VTK even where ITK could read them; for
     *  checking that both routes agree. */
    void SetForceVtkRoute(bool force) { m_ForceVtkRoute = force; }

  protected:
    DiffusionImageNiftiReader(const DiffusionImageNiftiReader &other);

  private:
    void InternalRead();
    bool m_ForceVtkRoute = false;

    Image::Pointer m_OutputCache;
    itk::TimeStamp m_CacheTime;
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
