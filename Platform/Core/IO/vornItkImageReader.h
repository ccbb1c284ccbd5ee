#ifndef vornItkImageReader_h
#define vornItkImageReader_h

#include "vornAbstractFileReader.h"

namespace vorn
{
  /** Reads an image file of one of the core's generic image types (NIfTI,
   *  NRRD, MetaImage; IOMimeTypes) through ITK's image IO, straight into the
   *  buffer of a vorn::Image: images of 2 to 4 dimensions (a 4-D file gives
   *  one time step per volume) of any pixel kind ITK reports (scalar,
   *  vector, RGB(A), tensor), with spacing, origin and direction. Sizes,
   *  types and geometry are what ITK's image IO reports for the file. */
  class ItkImageReader : public AbstractFileReader
  {
  public:
    /** A reader of files of the mime type (one of IOMimeTypes' generic types). */
    ItkImageReader(const CustomMimeType &mimeType, const std::string &description);

    /** One vorn::Image. Throws vorn::Exception naming the file and the
     *  reason for a file ITK cannot read or an image of more than four
     *  dimensions. */
    std::vector<BaseData::Pointer> DoRead() override;

    ItkImageReader *Clone() const override;

  protected:
    ItkImageReader(const ItkImageReader &other) = default;
  };
} // namespace vorn

#endif
