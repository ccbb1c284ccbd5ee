/*
 * Ties the lifetime of the DWI readers, writers and MIME types to the module: Load creates them
 * and keeps raw owning pointers, and Unload deletes them through their base classes. The two must
 * alternate, since another Load would overwrite pointers still owned.
 */
#include "vornDiffusionImageServiceActivator.h"

#include "vornDiffusionImageDicomReader.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornDiffusionImageNiftiWriter.h"
#include "vornDiffusionImageNrrdReader.h"
#include "vornDiffusionImageNrrdWriter.h"
#include "vornDiffusionPropertyHelper.h"

vorn::DiffusionImageServiceActivator::~DiffusionImageServiceActivator() = default;

void vorn::DiffusionImageServiceActivator::Load(us::ModuleContext *)
{
  m_MimeTypes = DiffusionImageMimeTypes::Get();
  m_NrrdReader = new DiffusionImageNrrdReader();
  m_NrrdWriter = new DiffusionImageNrrdWriter();
  m_NiftiReader = new DiffusionImageNiftiReader();
  m_NiftiWriter = new DiffusionImageNiftiWriter();
  m_DicomReader = new DiffusionImageDicomReader();
  DiffusionPropertyHelper::SetupProperties();
}

void vorn::DiffusionImageServiceActivator::Unload(us::ModuleContext *)
{
  for (CustomMimeType *mimeType : m_MimeTypes)
    delete mimeType;
  m_MimeTypes.clear();
  delete m_NrrdReader;
  delete m_NiftiReader;
  delete m_DicomReader;
  delete m_NrrdWriter;
  delete m_NiftiWriter;
  // Deleting null does nothing, so with the pointers reset and the list cleared a repeated Unload
  // has no effect.
  m_NrrdReader = m_NiftiReader = m_DicomReader = nullptr;
  m_NrrdWriter = m_NiftiWriter = nullptr;
}

US_EXPORT_MODULE_ACTIVATOR(vorn::DiffusionImageServiceActivator)
