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
   *  The rules, one each:
   *  - the file's structure (DICOMFileStructure);
   *  - the pixel description: Samples per Pixel 1, 3 or 4; Pixel
   *    Representation 0 or 1; Planar Configuration 0 or 1; 8, 32 and 64 Bits
   *    Allocated with as many Bits Stored;
   *  - the colour model: a YBR_PARTIAL_420, YBR_PARTIAL_422 or YBR_ICT image
   *    only from compressed pixel data; a palette of 8 or 16 bits with one
   *    grey sample, its three descriptors of as many entries as the pixels
   *    can address, first value 0, 8 or 16 bits, and their data;
   *  - the frame spacing of an RT dose: a Grid Frame Offset Vector with a
   *    Number of Frames and at least two offsets;
   *  - the rescaling: an MR image's Rescale Intercept with its Rescale Slope;
   *    whole slope and intercept that map the stored range to values no
   *    narrower type holds than the stored one;
   *  - the functional groups of a multi-frame file: each of their Plane
   *    Position, Plane Orientation, Pixel Measures and Pixel Value
   *    Transformation Sequences with an item; an Image Orientation (Patient)
   *    where the groups give a Pixel Spacing (the frames' spacing is computed
   *    along it);
   *  - compressed frames: JPEG and JPEG-LS of at most 16 bits allocated; each
   *    JPEG, JPEG-LS or JPEG 2000 code stream of the image's columns, rows
   *    and samples; RLE only of 1 or 3 samples of 8, 16 or 32 bits, each
   *    frame's header of one segment per sample byte, inside its fragment. */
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
