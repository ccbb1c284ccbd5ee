#ifndef vornItkImageWriter_h
#define vornItkImageWriter_h

#include "vornAbstractFileWriter.h"

namespace vorn
{
  /** Writes a vorn::Image (2 to 4 dimensions, one channel, any pixel kind the
   *  format takes) as a file of one of the core's generic image types (NIfTI,
   *  NRRD, MetaImage; IOMimeTypes) through ITK's image IO, straight from the
   *  image's buffer, with spacing, origin and direction; compressed where
   *  the format allows (".nii" stays uncompressed by its name).
   *
   *  The files are written into a private folder beside the target and then
   *  renamed into place, so a failed write leaves no partial file and an
   *  older file at the path intact. */
  class ItkImageWriter : public AbstractFileWriter
  {
  public:
    /** A writer of "Image" data to files of the mime type (one of
     *  IOMimeTypes' generic types). */
    ItkImageWriter(const CustomMimeType &mimeType, const std::string &description);

    /** Throws vorn::Exception naming the file and the reason. */
    void Write() override;

    /** Supported for an image of class Image that carries no "DWMRI."
     *  property; PartiallySupported for other images (subclasses, DWIs),
     *  whose own writers should come first; Unsupported for anything that is
     *  not a single-channel, initialised image. */
    ConfidenceLevel GetConfidenceLevel() const override;

    ItkImageWriter *Clone() const override;

  protected:
    ItkImageWriter(const ItkImageWriter &other) = default;
  };
} // namespace vorn

#endif
