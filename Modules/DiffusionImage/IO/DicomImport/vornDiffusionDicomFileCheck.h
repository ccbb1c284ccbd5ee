#ifndef vornDiffusionDicomFileCheck_h
#define vornDiffusionDicomFileCheck_h

#include <cstdint>
#include <string>

namespace gdcm
{
  class File;
  class Reader;
}

namespace vorn
{
  /** What the DWI import asks of every file of a series before any of its
   *  pixels reach the DICOM library's decoder, which ends the process on
   *  pixel descriptions that do not match the data (a palette, 32 bits
   *  allocated to 16-bit pixels, more rows than bytes). */
  class DiffusionDicomFileCheck
  {
  public:
    /** What the checks read of a sound file. */
    struct Facts
    {
      std::uint64_t rows = 0;
      std::uint64_t columns = 0;
      std::uint64_t frames = 1;
      double orientation[6] = {0, 0, 0, 0, 0, 0};
      double position[3] = {0, 0, 0};
      /** Image Type (0008,0008) and Series Instance UID (0020,000E) as the
       *  file gives them, unpadded. */
      std::string imageType;
      std::string seriesInstanceUid;
      /** What the stored values mean: Photometric Interpretation (unpadded),
       *  Bits Stored and Pixel Representation (0 where the file gives none,
       *  as the DICOM library reads it). */
      std::string photometric;
      std::uint64_t bitsStored = 0;
      std::uint64_t pixelRepresentation = 0;
    };

    /** Empty when the file is fit to be decoded: Photometric Interpretation
     *  MONOCHROME1 or MONOCHROME2, Samples per Pixel 1, Bits Allocated 8 or
     *  16 (32 where Bits Stored needs more than 16), 1 <= Bits Stored <= Bits
     *  Allocated, High Bit = Bits Stored - 1, Rows and Columns at least 1,
     *  Number of Frames (1 without one) at least 1, native pixel data of
     *  exactly Rows x Columns x frames x bytes per pixel (plus the pad byte of
     *  an odd length), encapsulated (compressed) pixel data of no fewer
     *  fragments than frames and an offset table, where there is one, of one
     *  offset per frame (the codec checks the rest when it decodes); the
     *  frames of a multi-frame file at distinct positions (one volume per
     *  file); and for its
     *  geometry an Image Orientation (Patient) of two unit axes at right
     *  angles and an Image Position (Patient) of three finite numbers, at top
     *  level or in the functional groups of a multi-frame file; and a Series
     *  Instance UID, without which a file passes for a series of its own. Otherwise
     *  one line naming the file, the element and the value. */
    static std::string Check(const std::string &file, Facts &facts);

    /** The same, reading the file with the caller's reader, which keeps the
     *  data set for the caller's further readings of the file. */
    static std::string Check(const std::string &file, gdcm::Reader &reader, Facts &facts);

    /** The same checks on a file that GDCM's reader read; then the DICOM
     *  library's preconditions (DICOMReadPreconditions) on it, which every
     *  file passes before the library decodes it. */
    static std::string Check(const std::string &file, const gdcm::File &dicom, Facts &facts);

    /** Empty when the file's stored values mean what those of the first
     *  file of its series mean: the same Photometric Interpretation, Bits
     *  Stored and Pixel Representation (Samples per Pixel is 1 in every file
     *  Check passes). One file of a series that disagrees is damaged: read,
     *  its slice alone would be inverted, masked or read signed. Otherwise
     *  one line naming the file, the element and both values. Rescale Slope
     *  and Intercept may differ from file to file and are not compared. */
    static std::string CheckSameAsFirst(const std::string &file, const Facts &facts, const std::string &firstFile,
                                        const Facts &first);

    /** Empty when a mosaic of imagesInMosaic tiles fits the file's frame:
     *  t x t tiles (t the smallest whole number with t x t >= n) of at least
     *  one pixel each. Otherwise the reason, naming the file. */
    static std::string CheckMosaic(const std::string &file, const Facts &facts, std::uint64_t imagesInMosaic);

    /** A DICOM text without the spaces and zero bytes around it. */
    static std::string Unpadded(const std::string &text);

    /** How far the axes of an orientation may stray from unit length and
     *  from a right angle (as a cosine). */
    static constexpr double OrientationTolerance = 1e-3;
  };
} // namespace vorn

#endif
