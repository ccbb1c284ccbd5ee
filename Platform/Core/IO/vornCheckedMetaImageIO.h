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
   *  Writes are the library's, checked: it reports a stream that failed (a
   *  full device: "file stream is fail after write") on standard error and
   *  goes on, leaving an empty or cut file, so what it wrote is read back by
   *  the header check above and weighed against the bytes that header
   *  declares and the IO was handed (RequireCompleteFile), and a write that
   *  falls short throws.
   *
   *  It is registered in place of ITK's MetaImage IO (RegisterItkImageIOFactories:
   *  every itk::MetaImageIO::New() makes one), so that every route of a
   *  MetaImage read or write takes these checks. An image is read and written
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

    /** The whole image from buffer, as ITK's MetaImage IO writes it, and then
     *  checked: throws vorn::Exception "Cannot write "<file>": <the reason>;
     *  nothing was written" for a header that cannot be read back, one that
     *  declares other pixels than the IO was handed, or data files that hold
     *  fewer bytes than it declares (a full device, the file size limit).
     *  The library's complaint on standard error is dropped then: the
     *  failure is one line. A writer that stages its files removes them
     *  (WriteBesideTarget). */
    void Write(const void *buffer) override;

    bool CanStreamRead() override { return false; }
    bool CanStreamWrite() override { return false; }
    itk::ImageIORegion
    GenerateStreamableReadRegionFromRequestedRegion(const itk::ImageIORegion &requested) const override;

  protected:
    CheckedMetaImageIO() = default;
    ~CheckedMetaImageIO() override = default;

  private:
    /** Whether the IO region is the whole image, from its first pixel. */
    bool IORegionIsWholeImage() const;

    /** Where the pixels lie, as the checks of ReadImageInformation found them. */
    IOCheck::MetaImageData m_Data;
  };
} // namespace vorn

#endif
