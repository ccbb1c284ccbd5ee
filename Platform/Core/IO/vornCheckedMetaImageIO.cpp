/*
 * Reads and writes MetaImage files with checks around the library's work. ReadImageInformation()
 * checks the header, lets the superclass parse it and keeps the checked data layout in m_Data.
 * Read() depends on that layout, so it must come second; it loads the pixels itself, from one or
 * several data files, as text or binary, and does not call the superclass. Write() leaves the
 * writing to the superclass and checks the result on disk afterwards. Both directions take whole
 * images only.
 */
#include "vornCheckedMetaImageIO.h"

#include "vornDataFileStream.h"
#include "vornException.h"
#include "vornHeldStandardError.h"
#include "vornIOMessage.h"
#include "vornImageIOGeometryCheck.h"
#include "vornMutedStdout.h"
#include "vornTextPixels.h"
#include "vornWriteBesideTarget.h"

#include <itkByteSwapper.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
  // Also serves for the way from file order to system order: a byte swap undoes itself, and where
  // both orders agree the call changes nothing.
  template <typename T>
  void SwapToSystem(T *values, std::uint64_t count, bool bigEndian)
  {
    if (bigEndian)
      itk::ByteSwapper<T>::SwapRangeFromSystemToBigEndian(values, count);
    else
      itk::ByteSwapper<T>::SwapRangeFromSystemToLittleEndian(values, count);
  }
} // namespace

void vorn::CheckedMetaImageIO::ReadImageInformation()
{
  const std::string path = GetFileName();
  // The library says why it refuses a header, or what it made of a damaged
  // one, on standard error; a refusal says it in one line instead.
  HeldStandardError held;
  try
  {
    // The header is checked before the library parses it, and the layout found is kept for Read().
    m_Data = IOCheck::CheckMetaImageHeader(path);
    {
      // The mute lasts for the library's parse alone; the block ends before the geometry checks.
      const MutedStderr muted;
      try
      {
        Superclass::ReadImageInformation();
      }
      catch (const itk::ExceptionObject &e)
      {
        // ITK's IO adds whatever errno last held ("Reason: No such file or directory").
        if (std::string(e.GetDescription()).find("File cannot be read") == std::string::npos)
          throw;
        vornThrow() << "Cannot read \"" << path << "\": the MetaImage library cannot parse its header";
      }
    }
    // These checks take this object, so they have to wait until the superclass has filled in its
    // image information.
    ImageIOGeometryCheck::CheckGeometry(this, path);
    ImageIOGeometryCheck::CheckDataSize(this, path);
  }
  catch (...)
  {
    // Forget the layout of a refused header, so that a later Read() cannot use it.
    m_Data = IOCheck::MetaImageData();
    held.Drop();
    throw;
  }
}

itk::ImageIORegion
vorn::CheckedMetaImageIO::GenerateStreamableReadRegionFromRequestedRegion(const itk::ImageIORegion &) const
{
  // The requested region is ignored: every request is answered with the full extent from index 0,
  // the one kind of region Read() accepts.
  itk::ImageIORegion whole(GetNumberOfDimensions());
  for (unsigned int i = 0; i < GetNumberOfDimensions(); ++i)
  {
    whole.SetIndex(i, 0);
    whole.SetSize(i, GetDimensions(i));
  }
  return whole;
}

bool vorn::CheckedMetaImageIO::IORegionIsWholeImage() const
{
  // The pixel count alone would also accept a region of full size that starts elsewhere, hence the
  // index test on each axis.
  bool whole = m_IORegion.GetNumberOfPixels() == static_cast<itk::ImageIORegion::SizeValueType>(GetImageSizeInPixels());
  for (unsigned int i = 0; i < m_IORegion.GetImageDimension(); ++i)
    whole = whole && m_IORegion.GetIndex(i) == 0;
  return whole;
}

void vorn::CheckedMetaImageIO::Read(void *buffer)
{
  const std::string path = GetFileName();
  if (!IORegionIsWholeImage())
    vornThrow() << "Cannot read \"" << path << "\": the MetaImage reader reads whole images, not a region of one";

  // The layout that was checked; each data file its share.
  const IOCheck::MetaImageData &data = m_Data;
  if (data.files.empty())
    vornThrow() << "Cannot read \"" << path << "\": its header was not read before its pixels";
  const std::uint64_t bytes = GetImageSizeInBytes();
  // Each file holds an equal part. Three files for 1,572,864 bytes give 524,288 each; 1,000 bytes
  // would give 333, and 3 * 333 = 999 shows the remainder that is refused.
  const std::uint64_t share = bytes / data.files.size();
  if (share * data.files.size() != bytes)
    vornThrow() << "Cannot read \"" << path << "\": its " << bytes << " bytes of pixels do not divide among its "
                << data.files.size() << " data files";
  char *target = static_cast<char *>(buffer);
  if (data.text)
  {
    // Each value in the buffer's type as it is parsed: no byte order to mend.
    TextPixels pixels;
    pixels.path = path;
    pixels.offset = data.offset;
    // Values per file, not bytes: a share of 4,096 bytes with 2-byte components is 2,048 values.
    // The lower bound of 1 prevents a division by zero.
    pixels.count = share / std::max<std::size_t>(1, GetComponentSize());
    pixels.files = data.files.size();
    pixels.type = GetComponentType();
    pixels.typeName = ShownFileText(data.elementType, 40);
    for (const std::string &file : data.files)
    {
      pixels.file = file;
      ReadTextPixels(pixels, target);
      // The share is counted in buffer bytes, so it moves the target correctly however long the
      // text was.
      target += share;
    }
    return;
  }
  for (const std::string &file : data.files)
  {
    IOCheck::PromisedData promise;
    promise.file = file;
    promise.offset = data.offset;
    if (data.atEnd)
    {
      const std::uint64_t size = IOCheck::FileSize(file);
      // The pixels are the last bytes of the file: size 1,000 and share 800 start at 200. A file
      // shorter than its share starts at 0, as the unsigned difference would wrap round.
      promise.offset = size > share ? size - share : 0;
    }
    promise.compressed = data.compressed;
    promise.streamLength = data.streamLength;
    promise.pixelBytes = share;
    promise.extents = data.fileExtents;
    // The callback holds path and promise by reference, so promise is declared before the stream
    // and outlives it.
    DataFileStream stream(path,
                          file,
                          promise.offset,
                          promise.streamLength,
                          promise.compressed,
                          [&path, &promise](std::uint64_t got, const std::string &damage,
                                            ImageIOGeometryCheck::DataEnding ending) {
                            ImageIOGeometryCheck::RefuseDataEnd(path, promise, got, damage, ending);
                          });
    stream.Read(target, share);
    stream.Finish();
    target += share;
  }

  // In the system's byte order, from the header's as the library read it.
  const bool bigEndian = GetMetaImagePointer()->BinaryDataByteOrderMSB();
  // Swapping goes by component size, not pixel type: the unsigned types merely move bytes, so
  // floats and signed values of that width are covered too. Single bytes have no order and fall to
  // the default.
  switch (GetComponentSize())
  {
  case 2:
    SwapToSystem(static_cast<std::uint16_t *>(buffer), bytes / 2, bigEndian);
    break;
  case 4:
    SwapToSystem(static_cast<std::uint32_t *>(buffer), bytes / 4, bigEndian);
    break;
  case 8:
    SwapToSystem(static_cast<std::uint64_t *>(buffer), bytes / 8, bigEndian);
    break;
  default:
    break;
  }
}

void vorn::CheckedMetaImageIO::Write(const void *buffer)
{
  const std::string path = GetFileName();
  HeldStandardError held;
  try
  {
    // A region of an image would leave the rest of the file to an earlier
    // write that nothing here can check.
    if (!IORegionIsWholeImage())
      vornThrow() << "Cannot write \"" << path << "\": the MetaImage writer writes whole images, not a region of one";
    Superclass::Write(buffer);
    // The checks from here on look at the file on disk, so they must follow the superclass's
    // write.
    RequireCompleteFile(path, path, false);
    IOCheck::PromisedData data;
    // The header just written is read back: for 10 x 10 pixels of 2 bytes it must declare 200.
    // Where MetaImagePromise() returns false, no sizes are compared.
    if (IOCheck::MetaImagePromise(path, data) && data.pixelBytes != static_cast<std::uint64_t>(GetImageSizeInBytes()))
      vornThrow() << "Cannot write \"" << path << "\": the MetaImage library wrote a header that declares "
                  << data.pixelBytes << " bytes of pixels for the " << GetImageSizeInBytes()
                  << " it was handed; nothing was written";
  }
  catch (...)
  {
    held.Drop();
    throw;
  }
}
