/*
 * Publishes the module's mime types, readers and writers when the module loads and takes them back
 * when it unloads. Load starts with Unload, registers the mime types with a ranking, and then
 * creates the readers and writers. The activator owns all these objects through raw pointers, so
 * each one that Load creates needs its release in Unload.
 */
#include "vornFiberBundleServiceActivator.h"

#include "usModuleContext.h"
#include "usServiceProperties.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberBundleDicomReader.h"
#include "vornFiberBundleDicomWriter.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornFiberBundleTckReader.h"
#include "vornFiberBundleTrackVisReader.h"
#include "vornFiberBundleTrackVisWriter.h"
#include "vornFiberBundleVtkReader.h"
#include "vornFiberBundleVtkWriter.h"
#include "vornPlanarFigureCompositeReader.h"
#include "vornPlanarFigureCompositeWriter.h"

namespace
{
  // The service registry prefers higher rankings, so VTK at -1 comes before DICOM at -4. A name
  // not listed here gets 10, which is how the composite comes first.
  int RankingOf(const std::string &name)
  {
    using M = vorn::FiberBundleMimeTypes;
    if (name == M::FIBERBUNDLE_VTK_MIMETYPE_NAME())
      return -1;
    if (name == M::FIBERBUNDLE_TRK_MIMETYPE_NAME())
      return -2;
    if (name == M::FIBERBUNDLE_TCK_MIMETYPE_NAME())
      return -3;
    if (name == M::FIBERBUNDLE_DICOM_MIMETYPE_NAME())
      return -4;
    return 10;
  }

  template <class T>
  void DeleteAndReset(T *&object)
  {
    // The pointer is taken by reference, so the member itself becomes null and a second Unload
    // deletes null, which does nothing.
    delete object;
    object = nullptr;
  }
} // namespace

vorn::FiberBundleServiceActivator::~FiberBundleServiceActivator() = default;

void vorn::FiberBundleServiceActivator::Load(us::ModuleContext *context)
{
  // A Load without the Unload of an earlier one must not leak or leave
  // duplicate registrations behind.
  Unload(context);

  // Get hands over ownership. The registry is given these same pointers, so they have to stay
  // valid until their registrations are withdrawn.
  m_MimeTypes = FiberBundleMimeTypes::Get();
  for (CustomMimeType *mimeType : m_MimeTypes)
  {
    us::ServiceProperties properties;
    properties[us::ServiceConstants::SERVICE_RANKING()] = RankingOf(mimeType->GetName());
    // The registration is stored because Unload needs it to withdraw the service.
    m_MimeTypeRegistrations.push_back(context->RegisterService<CustomMimeType>(mimeType, properties));
  }

  m_VtkReader = new FiberBundleVtkReader();
  m_VtkWriter = new FiberBundleVtkWriter();
  m_TrackVisReader = new FiberBundleTrackVisReader();
  m_TrackVisWriter = new FiberBundleTrackVisWriter();
  m_TckReader = new FiberBundleTckReader();
  m_DicomReader = new FiberBundleDicomReader();
  m_DicomWriter = new FiberBundleDicomWriter();
  m_CompositeReader = new PlanarFigureCompositeReader();
  m_CompositeWriter = new PlanarFigureCompositeWriter();

  DiffusionPropertyHelper::SetupProperties();
}

// The context is not used: the stored registrations are enough to withdraw the services.
void vorn::FiberBundleServiceActivator::Unload(us::ModuleContext *)
{
  // Withdraw before freeing, so the registry never holds what is gone.
  for (auto &registration : m_MimeTypeRegistrations)
    registration.Unregister();
  m_MimeTypeRegistrations.clear();
  for (CustomMimeType *mimeType : m_MimeTypes)
    delete mimeType;
  // Without this a second Unload, or the one at the start of the next Load, would delete the same
  // mime types again.
  m_MimeTypes.clear();

  // Deleting a reader or writer withdraws its own registration.
  DeleteAndReset(m_VtkReader);
  DeleteAndReset(m_TckReader);
  DeleteAndReset(m_TrackVisReader);
  DeleteAndReset(m_DicomReader);
  DeleteAndReset(m_DicomWriter);
  DeleteAndReset(m_VtkWriter);
  DeleteAndReset(m_TrackVisWriter);
  DeleteAndReset(m_CompositeReader);
  DeleteAndReset(m_CompositeWriter);
}

// Makes the class known to the module framework, which then creates it and calls Load and Unload.
US_EXPORT_MODULE_ACTIVATOR(vorn::FiberBundleServiceActivator)
