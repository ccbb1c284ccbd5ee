#ifndef vornDICOMReadPreconditions_h
#define vornDICOMReadPreconditions_h

#include <string>

namespace gdcm
{
  class File;
}

namespace vorn
{
  /** What the DICOM library asks of a data set before it reads the image in
   *  it. GDCM's image helpers, its pixel-format and codec code, and ITK's
   *  DICOM IO on top of them check much of what they read with assertions
   *  that end the process (nothing a caller can catch), and some of the
   *  codecs write past their buffer where a compressed stream and the header
   *  disagree. Every route that hands a file to GDCM's image reading (ITK's
   *  DICOM IO through DICOMImageIO, the DWI import's own decoding) asks these
   *  rules first; a file that breaks one is refused in one line naming the
   *  file, the element and the rule. What GDCM reports by itself (a stream
   *  it cannot decode, pixel data cut short) is left to it.
   *
   *  The rules, one function each:
   *  - the file's structure (DICOMFileStructure);
   *  - the pixel description: Samples per Pixel 1, 3 or 4 and as many as its
   *    colour model has; Planar Configuration and Pixel Representation 0 or
   *    1; no more Bits Stored than allocated; uncompressed cells of 1, 8, 32
   *    or 64 bits with every bit stored, compressed ones of more than one bit
   *    (RLE and JPEG ones of 8 bits, RLE ones of 32 with every bit stored);
   *  - the colour model: YBR_PARTIAL_420, YBR_PARTIAL_422 and YBR_ICT only
   *    compressed; a palette of one sample of 8 or 16 bits whose tables fit
   *    its pixels (as many entries as the pixels address, from 0, 16-bit ones
   *    for 16-bit pixels, data of the descriptor's size);
   *  - uncompressed pixel data of at least the bytes the header describes;
   *  - the frame spacing of an RT dose: a Grid Frame Offset Vector with a
   *    Number of Frames and at least two offsets;
   *  - the rescaling: an MR image's slope with its intercept; a whole slope
   *    and intercept that map the stored range into a type no narrower than
   *    the stored one, of one sample per pixel;
   *  - the functional groups of a multi-frame file: an item in each Plane
   *    Position, Plane Orientation, Pixel Measures and Pixel Value
   *    Transformation Sequence of the shared and first per-frame groups; of
   *    the storages whose frame spacing GDCM computes from the positions,
   *    where the groups give a Pixel Spacing: an Image Orientation (Patient)
   *    to compute it along and an item in every frame's Plane Position;
   *  - compressed frames: JPEG and JPEG-LS of at most 16 bits allocated; each
   *    JPEG, JPEG-LS or JPEG 2000 code stream of the image's columns, rows and
   *    samples (a JPEG one of no fewer bits than stored); RLE of 1 or 3
   *    samples of 8, 16 or 32 bits, no subsampled colour model, each frame's
   *    header of one segment per sample byte, inside its fragment. */
  class DICOMReadPreconditions
  {
  public:
    /** Empty when the DICOM library may read the image of the file at path;
     *  otherwise the one-line reason, naming the file. */
    static std::string Check(const std::string &path);
    /** The same, saying in sound whether the file's structure is sound (a
     *  file that is no DICOM file at all is not). */
    static std::string Check(const std::string &path, bool &sound);

    /** The rules on the data set of a file that gdcm::Reader read (its
     *  structure checked before). */
    static std::string Check(const std::string &path, const gdcm::File &file);

    /** Throws vorn::Exception with the reason where Check(path) is not empty. */
    static void Require(const std::string &path);
  };
} // namespace vorn

#endif
