#ifndef vornDiffusionImageFileChecks_h
#define vornDiffusionImageFileChecks_h

#include "vornAbstractFileWriter.h"

#include <string>

namespace itk
{
  class ImageIOBase;
  template <unsigned int VDimension>
  class ImageBase;
} // namespace itk

namespace vorn
{
  class Image;

  /** What the DWI readers and writers check alike. */
  class DiffusionImageFileChecks
  {
  public:
    /** The extension the mime type finds at the end of path, lower-cased,
     *  with its dot; "" when none. */
    static std::string LowerExtension(const CustomMimeType &mimeType, const std::string &path);

    /** Where the FSL gradient files of a NIfTI DWI lie: stem is the path
     *  without the mime type's extension, taken from the end of the name (so
     *  that sub.v2.nii.gz has the stem sub.v2 and the side files sub.v2.bval,
     *  sub.v2.bvec ...); folder is the path's folder with a trailing "/", ""
     *  for a path without one; name is the stem without the folder. */
    struct SideFileStem
    {
      std::string stem;
      std::string folder;
      std::string name;
    };
    static SideFileStem FslSideFileStem(const CustomMimeType &mimeType, const std::string &path);
    /** Sets size, spacing, origin, direction and the IO's keys on image as
     *  ITK's image file reader sets them from io, whose header is read, so
     *  that a reader that reads the pixels itself gives the image of that
     *  reader without the header being read once more. */
    static void InformationFromIo(const itk::ImageIOBase *io, itk::ImageBase<3> *image);
    static void InformationFromIo(const itk::ImageIOBase *io, itk::ImageBase<4> *image);

    /** Supported for a DWI, else Unsupported. */
    static AbstractFileWriter::ConfidenceLevel Confidence(const BaseData *input);
    /** The writer's input as an image, with a file name to write to; logs
     *  the writer's Error line and throws vorn::Exception otherwise. */
    static const Image *RequireInputAndLocation(const AbstractFileWriter &writer, const std::string &writerName);
  };
} // namespace vorn

#endif
