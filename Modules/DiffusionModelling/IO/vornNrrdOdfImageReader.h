#ifndef vornNrrdOdfImageReader_h
#define vornNrrdOdfImageReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads ODF images (".odf", ".qbi"): NRRD files of at least 252 values
   *  per voxel, of any component type; the first 252 are the ODF on the 252
   *  directions. Failures throw itk::ImageFileReaderException. */
  class NrrdOdfImageReader : public AbstractFileReader
  {
  public:
    NrrdOdfImageReader();
    NrrdOdfImageReader(const NrrdOdfImageReader &other);
    ~NrrdOdfImageReader() override;

    std::vector<BaseData::Pointer> DoRead() override;
    NrrdOdfImageReader *Clone() const override;

  private:
    us::ServiceRegistration<AbstractFileReader> m_ServiceRegistration;
  };
} // namespace vorn

#endif
