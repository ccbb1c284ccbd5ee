#ifndef vornDiffusionImageNrrdReader_h
#define vornDiffusionImageNrrdReader_h

#include "vornAbstractFileReader.h"
#include "vornImage.h"

#include <itkTimeStamp.h>

namespace vorn
{
  /** Reads a DWI from NRRD (".dwi", ".nrrd"): one short vector component per
   *  volume, the diffusion keys of the header as properties. The gradients
   *  are world directions through the measurement frame (world = M * g). Option
   *  "Apply image rotation to gradients" (default false) is for files whose
   *  gradients run along the voxel axes: it puts the image rotation on top.
   *  Reads once per object. */
  class DiffusionImageNrrdReader : public AbstractFileReader
  {
  public:
    DiffusionImageNrrdReader();
    ~DiffusionImageNrrdReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    DiffusionImageNrrdReader *Clone() const override;

  protected:
    DiffusionImageNrrdReader(const DiffusionImageNrrdReader &other);

  private:
    void InternalRead();

    Image::Pointer m_OutputCache;
    itk::TimeStamp m_CacheTime;
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
