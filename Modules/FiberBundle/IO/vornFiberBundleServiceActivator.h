#ifndef vornFiberBundleServiceActivator_h
#define vornFiberBundleServiceActivator_h

#include "usModuleActivator.h"
#include "usServiceRegistration.h"
#include "vornCustomMimeType.h"

#include <vector>

namespace vorn
{
  class AbstractFileReader;
  class AbstractFileWriter;

  /** Starts the fiber bundle module: registers its five mime types (ranked so
   *  that the tractogram kinds come in the order VTK, TrackVis, MRtrix,
   *  DICOM, behind the composite) and creates its readers and writers, each
   *  of which registers itself. Unload withdraws and frees all of it; a
   *  second Unload does nothing and a new Load starts afresh. */
  class FiberBundleServiceActivator : public us::ModuleActivator
  {
  public:
    ~FiberBundleServiceActivator() override;
    void Load(us::ModuleContext *context) override;
    void Unload(us::ModuleContext *context) override;

  private:
    AbstractFileReader *m_VtkReader = nullptr;
    AbstractFileReader *m_TckReader = nullptr;
    AbstractFileReader *m_TrackVisReader = nullptr;
    AbstractFileReader *m_DicomReader = nullptr;
    AbstractFileWriter *m_DicomWriter = nullptr;
    AbstractFileWriter *m_VtkWriter = nullptr;
    AbstractFileWriter *m_TrackVisWriter = nullptr;
    AbstractFileReader *m_CompositeReader = nullptr;
    AbstractFileWriter *m_CompositeWriter = nullptr;
    std::vector<CustomMimeType *> m_MimeTypes;
    std::vector<us::ServiceRegistration<CustomMimeType>> m_MimeTypeRegistrations;
  };
} // namespace vorn

#endif
