#include "vornDiffusionHeaderDicomFile.h"

#include "vornLog.h"

#include <gdcmReader.h>

bool vorn::diffusionheader::ReadDicomFile(const std::string &filename, gdcm::Reader &reader)
{
  reader.SetFileName(filename.c_str());
  if (reader.Read())
    return true;
  VORN_ERROR << "Cannot read " << filename << " as DICOM: no diffusion header taken from it";
  return false;
}
