#ifndef vornCheckedMetaImageIO_h
#define vornCheckedMetaImageIO_h

#include "vornMetaImageHeaderCheck.h"

#include <itkMetaImageIO.h>

namespace vorn
{
  /** ITK's MetaImage IO, its reads checked. The MetaImage library reports a
   *  data file it cannot open, a short read or a failed decompression only on
   *  standard error and goes on, the pixel buffer left as it was; and it hands
   *  a data file pattern of the header to printf as its format. So the header
   *  is checked before the library reads it (IOCheck::CheckMetaImageHeader,
   *  which also finds each data file), the grid and the data's size after it
   *  (ImageIOGeometryCheck), and the pixels are read here, never by the
   *  library: every byte read from its file or inflated from its stream and
   *  counted, a compressed stream verified to its end, and a file whose
   *  pixels are not all there refused, naming it and where its data ends.
   *  Text pixels ("BinaryData = False", whitespace-separated numbers, from
   *  the same files) are parsed one by one into the buffer's type and
   *  counted (ReadTextPixels); the library read as many values as the grid
   *  has pixels, whatever their components, unchecked.
   *
   *  It is registered in place of ITK's MetaImage IO (RegisterItkImageIOFactories:
   *  every itk::MetaImageIO::New() makes one), so that every route of a
   *  MetaImage read takes these checks. Writing is ITK's own. An image is read
   *  whole, never a region of it. */
  class CheckedMetaImageIO : public itk::MetaImageIO
  {
  public:
    ITK_DISALLOW_COPY_AND_MOVE(CheckedMetaImageIO);

    using Self = CheckedMetaImageIO;
    using Superclass = itk::MetaImageIO;
    using Pointer = itk::SmartPointer<Self>;

    itkNewMacro(Self);
    itkTypeMacro(CheckedMetaImageIO, itk::MetaImageIO);

    /** Throws vorn::Exception naming the file and the reason for a header
     *  the checks refuse, or one the library cannot parse (in one line). */
    void ReadImageInformation() override;

    /** The whole image's pixels into buffer, in the system's byte order.
     *  Throws vorn::Exception naming the file, and where its data ends, for
     *  pixels that are not all there or a damaged compressed stream; for text
     *  pixels, a value that is no number of the type, too few values or any
     *  text after the last. */
    void Read(void *buffer) override;

    bool CanStreamRead() override { return false; }
    itk::ImageIORegion
    GenerateStreamableReadRegionFromRequestedRegion(const itk::ImageIORegion &requested) const override;

  protected:
    CheckedMetaImageIO() = default;
    ~CheckedMetaImageIO() override = default;

  private:
    /** Where the pixels lie, as the checks of ReadImageInformation found them. */
    IOCheck::MetaImageData m_Data;
  };
} // namespace vorn

#endif
