#ifndef vornDiffusionServiceActivator_h
#define vornDiffusionServiceActivator_h

#include "usModuleActivator.h"

#include <vector>

namespace vorn
{
  class CustomMimeType;
  class NrrdTensorImageReader;
  class NrrdOdfImageReader;
  class ShImageReader;
  class PeakImageReader;
  class NrrdTensorImageWriter;
  class NrrdOdfImageWriter;
  class ShImageWriter;
  class PeakImageWriter;
  class TensorImageNiftiWriter;

  /** Starts the modelling library as a module: keeps its mime types and
   *  creates its readers (tensor, ODF, SH, peak) and writers (tensor, ODF,
   *  SH, peak, tensor NIfTI), each of which registers itself; Unload deletes them again. */
  class DiffusionServiceActivator : public us::ModuleActivator
  {
  public:
    ~DiffusionServiceActivator() override;

    void Load(us::ModuleContext *context) override;
    void Unload(us::ModuleContext *context) override;

  private:
    NrrdTensorImageReader *m_NrrdTensorImageReader = nullptr;
    NrrdOdfImageReader *m_NrrdOdfImageReader = nullptr;
    ShImageReader *m_ShImageReader = nullptr;
    PeakImageReader *m_PeakImageReader = nullptr;
    NrrdTensorImageWriter *m_NrrdTensorImageWriter = nullptr;
    NrrdOdfImageWriter *m_NrrdOdfImageWriter = nullptr;
    ShImageWriter *m_ShImageWriter = nullptr;
    PeakImageWriter *m_PeakImageWriter = nullptr;
    TensorImageNiftiWriter *m_TensorImageNiftiWriter = nullptr;
    std::vector<CustomMimeType *> m_MimeTypes;
  };
} // namespace vorn

#endif
