#include "vornDiffusionHeaderDicomFile.h"

#include "vornDICOMFileBytes.h"
#include "vornLog.h"

#include <gdcmReader.h>

bool vorn::diffusionheader::ReadDicomFile(const std::string &filename, gdcm::Reader &reader)
{
  // The diffusion elements come before the pixel data, whose value is not
  // read: a mosaic's header then costs a few kilobytes, not the whole file.
  // The data set takes its own copy of every value: the stream may end
  // with this call.
  DICOMFileStream stream(filename);
  reader.SetStream(stream);
  const gdcm::Tag pixelData(0x7FE0, 0x0010);
  if (stream.IsOpen() && reader.ReadUpToTag(pixelData, {pixelData}))
    return true;
  VORN_ERROR << "Cannot read " << filename << " as DICOM: no diffusion header taken from it";
  return false;
}
