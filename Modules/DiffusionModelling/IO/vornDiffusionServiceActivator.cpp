/*
 * Fills the module's set of mime types, readers and writers on Load and tears it down on Unload;
 * between the two calls the members are the owners of all these objects. The two methods have to
 * name the same members: an object made in one and left out of the other would leak and, since
 * deletion is what withdraws a registration, would stay registered. The destructor deletes
 * nothing, so the release rests on Unload.
 */
#include "vornDiffusionServiceActivator.h"

#include "vornDiffusionIOMimeTypes.h"
#include "vornNrrdOdfImageReader.h"
#include "vornNrrdOdfImageWriter.h"
#include "vornNrrdTensorImageReader.h"
#include "vornNrrdTensorImageWriter.h"
#include "vornPeakImageReader.h"
#include "vornPeakImageWriter.h"
#include "vornShImageReader.h"
#include "vornShImageWriter.h"
#include "vornTensorImageNiftiWriter.h"

vorn::DiffusionServiceActivator::~DiffusionServiceActivator() = default;

void vorn::DiffusionServiceActivator::Load(us::ModuleContext *)
{
  // Get returns clones that belong to the caller, so this vector owns them until Unload.
  m_MimeTypes = DiffusionIOMimeTypes::Get();
  // Each constructor registers its object with this module.
  m_NrrdTensorImageReader = new NrrdTensorImageReader();
  m_NrrdOdfImageReader = new NrrdOdfImageReader();
  m_ShImageReader = new ShImageReader();
  m_NrrdTensorImageWriter = new NrrdTensorImageWriter();
  m_NrrdOdfImageWriter = new NrrdOdfImageWriter();
  m_ShImageWriter = new ShImageWriter();
  m_PeakImageReader = new PeakImageReader();
  m_PeakImageWriter = new PeakImageWriter();
  m_TensorImageNiftiWriter = new TensorImageNiftiWriter();
}

void vorn::DiffusionServiceActivator::Unload(us::ModuleContext *)
{
  for (CustomMimeType *mimeType : m_MimeTypes)
    delete mimeType;
  // Emptied so that no deleted pointer is left for a repeated Unload or a later Load to meet.
  m_MimeTypes.clear();

  // Deleting a reader or writer withdraws its registration.
  delete m_NrrdTensorImageReader;
  delete m_NrrdOdfImageReader;
  delete m_ShImageReader;
  delete m_PeakImageReader;
  delete m_NrrdTensorImageWriter;
  delete m_NrrdOdfImageWriter;
  delete m_ShImageWriter;
  delete m_PeakImageWriter;
  delete m_TensorImageNiftiWriter;
  // Deleting a null pointer does nothing, so after these resets another Unload has no effect.
  m_NrrdTensorImageReader = nullptr;
  m_NrrdOdfImageReader = nullptr;
  m_ShImageReader = nullptr;
  m_PeakImageReader = nullptr;
  m_NrrdTensorImageWriter = nullptr;
  m_NrrdOdfImageWriter = nullptr;
  m_ShImageWriter = nullptr;
  m_PeakImageWriter = nullptr;
  m_TensorImageNiftiWriter = nullptr;
}

US_EXPORT_MODULE_ACTIVATOR(vorn::DiffusionServiceActivator)
