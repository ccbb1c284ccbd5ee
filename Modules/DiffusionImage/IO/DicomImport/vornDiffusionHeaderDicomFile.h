#ifndef vornDiffusionHeaderDicomFile_h
#define vornDiffusionHeaderDicomFile_h

#include <string>

namespace gdcm
{
  class Reader;
}

namespace vorn
{
  namespace diffusionheader
  {
    /** Reads the DICOM file into the reader, up to its Pixel Data (whose
     *  value is left unread). A file GDCM cannot read is
     *  refused with an Error naming it, so that it never passes for a volume
     *  without diffusion information. */
    bool ReadDicomFile(const std::string &filename, gdcm::Reader &reader);
  } // namespace diffusionheader
} // namespace vorn

#endif
