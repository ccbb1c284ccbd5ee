#include "vornDiffusionHeaderDicomFile.h"

#include "vornLog.h"

#include <gdcmReader.h>

bool vorn::diffusionheader::ReadDicomFile(const std::string &filename, gdcm::Reader &reader)
{
  reader.SetFileName(filename.c_str());
  // The diffusion elements come before the pixel data, whose value is not
  // read: a mosaic's header then costs a few kilobytes, not the whole file.
  const gdcm::Tag pixelData(0x7FE0, 0x0010);
  if (reader.ReadUpToTag(pixelData, {pixelData}))
    return true;
  VORN_ERROR << "Cannot read " << filename << " as DICOM: no diffusion header taken from it";
  return false;
}
