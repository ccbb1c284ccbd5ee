#ifndef vornDiffusionImageDicomReader_h
#define vornDiffusionImageDicomReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads the DICOM diffusion series of the input file's folder (with
   *  "Load recursive", also of its direct subfolders): one DWI per sorted
   *  block, named after its series (or study, or folder) and labelled with
   *  the block's DICOM identifiers ("DICOM.*" properties). Options "Apply
   *  image rotation to gradients" (true), "Load recursive" (false), "Split
   *  mosaic" (true). Every read starts from scratch. The read itself is
   *  done by the DICOM companion library (vornDiffusionImageDicomCodec.h). */
  class DiffusionImageDicomReader : public AbstractFileReader
  {
  public:
    DiffusionImageDicomReader();
    ~DiffusionImageDicomReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    DiffusionImageDicomReader *Clone() const override;

  protected:
    DiffusionImageDicomReader(const DiffusionImageDicomReader &other);

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
