#ifndef vornDiffusionImageServiceActivator_h
#define vornDiffusionImageServiceActivator_h

#include "usModuleActivator.h"
#include "vornCustomMimeType.h"

#include <vector>

namespace vorn
{
  class AbstractFileReader;
  class AbstractFileWriter;

  /** Creates the DWI readers and writers (each registers itself) and the
   *  property descriptions when the library loads; frees them at unload. */
  class DiffusionImageServiceActivator : public us::ModuleActivator
  {
  public:
    ~DiffusionImageServiceActivator() override;
    void Load(us::ModuleContext *context) override;
    void Unload(us::ModuleContext *context) override;

  private:
    AbstractFileReader *m_NrrdReader = nullptr;
    AbstractFileReader *m_NiftiReader = nullptr;
    AbstractFileReader *m_DicomReader = nullptr;
    AbstractFileWriter *m_NrrdWriter = nullptr;
    AbstractFileWriter *m_NiftiWriter = nullptr;
    std::vector<CustomMimeType *> m_MimeTypes;
  };
} // namespace vorn

#endif
