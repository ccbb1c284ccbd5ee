#include "vornDiffusionDICOMFileReaderHelper.h"

#include "vornDICOMFileBytes.h"
#include "vornDICOMImageIO.h"
#include "vornDICOMImageReader.h"
#include "vornDICOMNumbers.h"
#include "vornDICOMParallel.h"
#include "vornDiffusionImageShortConversion.h"
#include "vornDwiVolumeSource.h"
#include "vornException.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLog.h"

#include <gdcmReader.h>
#include <gdcmTransferSyntax.h>
#include <gdcmUIDs.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <vnl/vnl_cross.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

namespace
{
  template <typename TRegion>
  std::string RegionText(const TRegion &region)
  {
    std::ostringstream text;
    region.Print(text);
    return text.str();
  }

  /** An output of count components per voxel on the given grid; its voxels
   *  are left uninitialised, each is written once. */
  template <typename TVectorImage, typename TImage>
  typename TVectorImage::Pointer NewVectorImage(const typename TImage::RegionType &region,
                                                const typename TImage::SpacingType &spacing,
                                                const typename TImage::PointType &origin,
                                                const typename TImage::DirectionType &direction,
                                                std::size_t count)
  {
    typename TVectorImage::Pointer output = TVectorImage::New();
    output->SetRegions(region);
    output->SetSpacing(spacing);
    output->SetOrigin(origin);
    output->SetDirection(direction);
    output->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(count));
    output->Allocate();
    return output;
  }

  /** Reads volume v (1-based) of count from its files and puts its voxels at
   *  component v - 1 of the interleaved buffer; refuses a volume whose size
   *  differs from the first one's. */
  template <typename TImage, typename TValue>
  void CopyVolume(const std::vector<std::string> &files,
                  std::size_t v,
                  std::size_t count,
                  const typename TImage::RegionType &region,
                  TValue *buffer)
  {
    typename TImage::Pointer volume;
    {
      auto reader = itk::ImageSeriesReader<TImage>::New();
      reader->SetImageIO(vorn::DICOMImageIO::New());
      reader->SetFileNames(files);
      try
      {
        reader->Update();
      }
      catch (const itk::ExceptionObject &e)
      {
        vornThrow() << " ITK Series reader failed : " << e.GetDescription();
      }
      volume = reader->GetOutput();
    }
    const typename TImage::RegionType volumeRegion = volume->GetLargestPossibleRegion();
    if (volumeRegion.GetSize() != region.GetSize())
      vornThrow() << "Volume " << v << " of " << count << " (" << files.front() << ") has the size "
                  << volumeRegion.GetSize() << ", but the first volume has the size " << region.GetSize();

    itk::ImageRegionConstIterator<TImage> it(volume, volumeRegion);
    TValue *target = buffer + (v - 1);
    for (it.GoToBegin(); !it.IsAtEnd(); ++it, target += count)
      *target = static_cast<TValue>(it.Get());
  }

  /** The text of an element of the data set, empty without one. */
  std::string ElementText(const gdcm::DataSet &dataset, const gdcm::Tag &tag)
  {
    if (!dataset.FindDataElement(tag))
      return std::string();
    const gdcm::ByteValue *value = dataset.GetDataElement(tag).GetByteValue();
    return value != nullptr ? std::string(value->GetPointer(), value->GetLength()) : std::string();
  }

  /** The stored type of 16- and 8-bit voxels as GDCM describes it. */
  template <typename TStored>
  bool StoredAs(const gdcm::PixelFormat &format)
  {
    return format.GetSamplesPerPixel() == 1 && format.GetBitsAllocated() == 8 * sizeof(TStored) &&
           format.GetPixelRepresentation() == (std::is_signed<TStored>::value ? 1 : 0) &&
           // Signed values in fewer bits than allocated are left to ITK's IO.
           (format.GetBitsStored() == format.GetBitsAllocated() || !std::is_signed<TStored>::value);
  }

  /** Decoded values: every one is written by the decoding, none zero-filled first. */
  template <typename TStored>
  using Decoded = std::vector<TStored, vorn::DefaultInitAllocator<TStored>>;

  /** One read of a single-frame file into `values` (width x height of them):
   *  the values GDCM decodes (of any transfer syntax) where they are those
   *  ITK's DICOM IO would hand on unchanged, that is for a monochrome file of
   *  one sample per pixel stored as TStored, without rescaling, of this size
   *  and with usable geometry elements. Null for any other file, which ITK's
   *  IO then reads (and refuses what it cannot read); otherwise where the
   *  values lie: in `values`, or, where `keep` is given and the file stores
   *  them as they are decoded (uncompressed little endian, every allocated
   *  bit stored, which GDCM's decoding copies as they lie), in the data set
   *  of the file's reader, which is handed to `keep` and holds them until
   *  it is released: no copy. */
  template <typename TStored>
  const TStored *DecodeDirect(const std::string &file,
                              std::uint64_t width,
                              std::uint64_t height,
                              Decoded<TStored> &values,
                              std::unique_ptr<vorn::DICOMImageReader> *keep = nullptr)
  {
    // A file the preconditions refuse is left to ITK's IO, which refuses it
    // naming the rule.
    auto kept = std::make_unique<vorn::DICOMImageReader>();
    vorn::DICOMImageReader &reader = *kept;
    std::string refusal;
    if (!reader.ReadChecked(file, refusal))
      return nullptr;
    const gdcm::Image &image = reader.GetImage();
    const unsigned int *dimensions = image.GetDimensions();
    const std::uint64_t size = width * height;
    if (image.GetNumberOfDimensions() != 2 || dimensions[0] != width || dimensions[1] != height ||
        image.GetPhotometricInterpretation() != gdcm::PhotometricInterpretation::MONOCHROME2 ||
        !StoredAs<TStored>(image.GetPixelFormat()) || image.GetSlope() != 1.0 || image.GetIntercept() != 0.0 ||
        image.GetBufferLength() != size * sizeof(TStored))
      return nullptr;
    const gdcm::DataSet &dataset = reader.GetFile().GetDataSet();
    const std::pair<gdcm::Tag, std::size_t> geometry[] = {
        {gdcm::Tag(0x0020, 0x0037), 6}, {gdcm::Tag(0x0020, 0x0032), 3}, {gdcm::Tag(0x0028, 0x0030), 2}};
    for (const auto &element : geometry)
      if (dataset.FindDataElement(element.first) &&
          !vorn::DICOMImageIO::UsableGeometry(ElementText(dataset, element.first), element.second))
        return nullptr;

    if (keep != nullptr)
    {
      const gdcm::TransferSyntax syntax = reader.GetFile().GetHeader().GetDataSetTransferSyntax();
      const gdcm::PixelFormat &format = image.GetPixelFormat();
      const gdcm::ByteValue *stored = image.GetDataElement().GetByteValue();
      if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ &&
          (syntax == gdcm::TransferSyntax::ImplicitVRLittleEndian ||
           syntax == gdcm::TransferSyntax::ExplicitVRLittleEndian) &&
          format.GetBitsStored() == format.GetBitsAllocated() && stored != nullptr && stored->GetPointer() != nullptr &&
          stored->GetLength() >= size * sizeof(TStored))
      {
        const auto *lying = reinterpret_cast<const TStored *>(stored->GetPointer());
        *keep = std::move(kept);
        return lying;
      }
    }

    values.resize(size);
    // A stream the codec cannot decode is refused by ITK's IO, which says
    // so in one line; the codec's own console lines are kept back here, for
    // this thread only.
    bool decoded = false;
    {
      const vorn::DICOMConsoleSilence silence;
      decoded = image.GetBuffer(reinterpret_cast<char *>(values.data()));
    }
    return decoded ? values.data() : nullptr;
  }

  /** Puts `length` values of each source, from value `from` on, into
   *  consecutive voxels of an interleaved buffer of count components, source
   *  b at component b of `target`'s voxels: each voxel's components of these
   *  sources are written side by side, so that the buffer is walked once for
   *  them all rather than once per source. Returns the largest value written
   *  (lowest() for none). */
  template <typename TValue, typename TTarget>
  TTarget PutSideBySide(const std::vector<const TValue *> &sources,
                        std::uint64_t from,
                        std::uint64_t length,
                        std::size_t count,
                        TTarget *target)
  {
    const std::size_t n = sources.size();
    TTarget largest = std::numeric_limits<TTarget>::lowest();
    if (n == 1 && count == 1)
    {
      // One source into a volume of its own: a straight copy.
      const TValue *const source = sources.front() + from;
      for (std::uint64_t x = 0; x < length; ++x)
      {
        const auto value = static_cast<TTarget>(source[x]);
        target[x] = value;
        largest = std::max(largest, value);
      }
      return largest;
    }
    // A run of voxels at a time, source by source: each source is read in
    // order and the run's voxels (a few kilobytes) stay in the cache until
    // all their components of these sources are written.
    constexpr std::uint64_t Run = 64;
    for (std::uint64_t start = from; start < from + length; start += Run)
    {
      const std::uint64_t end = std::min(start + Run, from + length);
      TTarget *const runTarget = target + (start - from) * count;
      for (std::size_t b = 0; b < n; ++b)
      {
        const TValue *const source = sources[b];
        TTarget *out = runTarget + b;
        for (std::uint64_t x = start; x < end; ++x, out += count)
        {
          const auto value = static_cast<TTarget>(source[x]);
          *out = value;
          largest = std::max(largest, value);
        }
      }
    }
    return largest;
  }

  /** How many slices or mosaics of `bytes` each are decoded before they are
   *  put side by side: as many as `budget` (about 8 MiB by default) holds, 1
   *  to `count`. */
  std::size_t DecodedAtOnce(std::uint64_t bytes, std::size_t count, std::uint64_t budget = std::uint64_t(8) << 20)
  {
    return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(budget / std::max<std::uint64_t>(1, bytes), 1, std::max<std::size_t>(1, count)));
  }

  /** The volumes of single-frame files, one read of each file (DecodeDirect),
   *  into their components of the interleaved buffer, without ITK's series
   *  reader reading every file twice and turning all its elements into text.
   *  Slice z of a group of volumes (DecodedAtOnce) is decoded, then put side
   *  by side. A volume with a file that DecodeDirect leaves to ITK's IO, or
   *  with another number of files than the grid's slices, is marked in
   *  `leftToItk`: ITK's IO then reads it, overwriting every value written
   *  here. Returns the largest value written.
   *  On several reading threads each takes a run of slice positions, with
   *  decoded slices of its own (the group smaller so that all of them hold
   *  about as much as one thread's): the runs write disjoint voxels, and a
   *  volume is left to ITK's IO when any run left it. */
  template <typename TStored, typename TTarget>
  TTarget CopyVolumesDirect(const vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer &volumes,
                            const itk::Size<3> &size,
                            TTarget *buffer,
                            std::vector<bool> &leftToItk)
  {
    const std::size_t count = volumes.size();
    const std::size_t sliceSize = size[0] * size[1];
    const std::size_t runs = std::max<std::size_t>(1, std::min<std::size_t>(vorn::DICOMReadingThreads(), size[2]));
    const std::size_t perGroup = DecodedAtOnce(sliceSize * sizeof(TStored) * runs, count);
    leftToItk.assign(count, false);
    TTarget largest = std::numeric_limits<TTarget>::lowest();
    std::vector<std::vector<char>> left(runs, std::vector<char>(count, 0));
    std::vector<TTarget> largestOfRun(runs, std::numeric_limits<TTarget>::lowest());
    for (std::size_t first = 0; first < count; first += perGroup)
    {
      const std::size_t last = std::min(count, first + perGroup);
      for (std::size_t v = first; v < last; ++v)
      {
        VORN_INFO << " ======== Loading volume " << v + 1 << " of " << count;
        leftToItk[v] = volumes[v].size() != size[2];
      }
      auto run = [&](std::size_t r) {
        std::vector<Decoded<TStored>> decoded(last - first);
        std::vector<TStored> none; // in place of a volume left to ITK's IO
        std::vector<const TStored *> sources;
        std::vector<char> &leftHere = left[r];
        for (std::size_t v = first; v < last; ++v)
          leftHere[v] = leftToItk[v] ? 1 : 0;
        for (std::size_t z = r * size[2] / runs; z < (r + 1) * size[2] / runs; ++z)
        {
          sources.clear();
          for (std::size_t v = first; v < last; ++v)
          {
            Decoded<TStored> &values = decoded[v - first];
            if (leftHere[v] == 0 && DecodeDirect<TStored>(volumes[v][z], size[0], size[1], values) == nullptr)
              leftHere[v] = 1;
            if (leftHere[v] != 0 && none.size() != sliceSize)
              none.assign(sliceSize, TStored());
            sources.push_back(leftHere[v] != 0 ? none.data() : values.data());
          }
          largestOfRun[r] = std::max(largestOfRun[r],
                                     PutSideBySide(sources, 0, sliceSize, count, buffer + first + z * sliceSize * count));
        }
      };
      vorn::DICOMParallelFor(runs, static_cast<unsigned int>(runs), run);
      for (std::size_t v = first; v < last; ++v)
        for (std::size_t r = 0; r < runs; ++r)
          leftToItk[v] = leftToItk[v] || left[r][v] != 0;
    }
    for (const TTarget value : largestOfRun)
      largest = std::max(largest, value);
    return largest;
  }

  /** Converts the values read as float to the DWI's short voxels by the one
   *  rule of every DWI reader, for the whole series at once. */
  template <typename TPixel>
  void ConvertToShort(const float *wide,
                      std::size_t size,
                      TPixel *buffer,
                      itk::IOComponentEnum type,
                      const std::string &file)
  {
    using Conversion = vorn::DiffusionImageShortConversion;
    const double largest = Conversion::LargestMagnitude(wide, size);
    Conversion::Report report;
    report.scale =
        Conversion::ScaleFor(largest, type == itk::IOComponentEnum::FLOAT || type == itk::IOComponentEnum::DOUBLE);
    for (std::size_t i = 0; i < size; ++i)
      buffer[i] = static_cast<TPixel>(Conversion::Convert(wide[i], report));
    Conversion::Warn("the DICOM series of " + file, report);
  }

  /** The largest of size unsigned 16-bit values. */
  unsigned short LargestUnsigned(const unsigned short *stored, std::size_t size)
  {
    unsigned short maximum = 0;
    for (std::size_t i = 0; i < size; ++i)
      maximum = std::max(maximum, stored[i]);
    return maximum;
  }

  /** The conversion of unsigned 16-bit values whose largest is `maximum`
   *  (its factor in `report`); false when they are kept as they stand (the
   *  rule's first case): an unsigned value up to 32767 has the bits of the
   *  same short. */
  bool UnsignedNeedConversion(unsigned short maximum, vorn::DiffusionImageShortConversion::Report &report)
  {
    // Whole, finite values: their largest magnitude is their maximum.
    const double largest = maximum;
    report.scale = vorn::DiffusionImageShortConversion::ScaleFor(largest, false);
    return !(report.scale == 1 && largest <= 32767);
  }

  /** Converts size unsigned 16-bit values that lie in a short buffer where
   *  they lie, by the report's factor. */
  template <typename TPixel>
  void ConvertUnsigned(TPixel *buffer, std::size_t size, vorn::DiffusionImageShortConversion::Report &report)
  {
    static_assert(sizeof(TPixel) == sizeof(unsigned short), "converted in place from 16 bits");
    const auto *stored = reinterpret_cast<const unsigned short *>(buffer);
    for (std::size_t i = 0; i < size; ++i)
      buffer[i] = static_cast<TPixel>(vorn::DiffusionImageShortConversion::Convert(static_cast<double>(stored[i]), report));
  }

  /** The same rule for unsigned 16-bit values read into the short buffer
   *  itself (of the same size), converted where they lie: no second buffer.
   *  `maximum` is the largest of them. */
  template <typename TPixel>
  void ConvertUnsignedInPlace(TPixel *buffer, std::size_t size, const std::string &file, unsigned short maximum)
  {
    vorn::DiffusionImageShortConversion::Report report;
    if (!UnsignedNeedConversion(maximum, report))
      return;
    ConvertUnsigned(buffer, size, report);
    vorn::DiffusionImageShortConversion::Warn("the DICOM series of " + file, report);
  }

  /** The smallest t with t * t >= n. */
  std::uint64_t TilesPerRow(std::uint64_t n)
  {
    auto t = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    while (t > 0 && (t - 1) * (t - 1) >= n)
      --t;
    while (t * t < n)
      ++t;
    return t;
  }
} // namespace

template <typename TPixel, unsigned int VDimension>
typename itk::VectorImage<TPixel, VDimension>::Pointer
vorn::DiffusionDICOMFileReaderHelper::LoadToVector(const VolumeFileNamesContainer &volumes)
{
  using ImageType = itk::Image<TPixel, VDimension>;
  using VectorImageType = itk::VectorImage<TPixel, VDimension>;
  using ReaderType = itk::ImageSeriesReader<ImageType>;

  // The probe reads only the geometry of volume 0; its ITK errors leave as they are.
  typename ReaderType::Pointer probe = ReaderType::New();
  probe->SetImageIO(vorn::DICOMImageIO::New());
  probe->SetFileNames(volumes.at(0));
  probe->UpdateOutputInformation();
  const typename ImageType::RegionType region = probe->GetOutput()->GetLargestPossibleRegion();
  VORN_INFO << " --- Probe reader : \n"
            << " Retrieved LPR " << RegionText(region);

  const std::size_t count = volumes.size();
  const ImageType *geometry = probe->GetOutput();
  typename VectorImageType::Pointer output = NewVectorImage<VectorImageType, ImageType>(
      region, geometry->GetSpacing(), geometry->GetOrigin(), geometry->GetDirection(), count);

  // Short, char and byte voxels are copied as they are; other files (unsigned
  // 16-bit, or rescaled by a slope) are read as float and converted to short
  // for the whole series at once, as every DWI reader does.
  const itk::IOComponentEnum type = probe->GetImageIO()->GetComponentType();
  const bool direct = !std::is_same<TPixel, short>::value || type == itk::IOComponentEnum::SHORT ||
                      type == itk::IOComponentEnum::CHAR || type == itk::IOComponentEnum::UCHAR;
  probe = nullptr;

  TPixel *buffer = output->GetBufferPointer();
  // Every value is written once: no initial fill. Unsigned 16-bit files (the
  // common case) are read as they are stored into the output's own buffer and
  // converted there; only other types (rescaled, 32-bit) take a float copy.
  constexpr bool shortPixels = std::is_same<TPixel, short>::value;
  const bool unsignedShort = shortPixels && type == itk::IOComponentEnum::USHORT;
  const std::size_t wideSize = direct || unsignedShort ? 0 : region.GetNumberOfPixels() * count;
  const std::unique_ptr<float[]> wide(wideSize == 0 ? nullptr : new float[wideSize]);
  auto *stored = reinterpret_cast<unsigned short *>(buffer);
  // Where GDCM decodes the files directly, every volume is read at once;
  // the others, and the volumes it leaves, through ITK's IO one by one.
  std::vector<bool> leftToItk(count, true);
  bool triedDirect = false;
  unsigned short largest = 0;
  if constexpr (shortPixels && VDimension == 3)
  {
    triedDirect = true;
    const itk::Size<3> size = region.GetSize();
    if (type == itk::IOComponentEnum::SHORT)
      CopyVolumesDirect<short>(volumes, size, buffer, leftToItk);
    else if (unsignedShort)
      largest = CopyVolumesDirect<unsigned short>(volumes, size, stored, leftToItk);
    else if (type == itk::IOComponentEnum::UCHAR)
      CopyVolumesDirect<unsigned char>(volumes, size, buffer, leftToItk);
    else if (type == itk::IOComponentEnum::CHAR)
      CopyVolumesDirect<signed char>(volumes, size, buffer, leftToItk);
    else
      triedDirect = false;
  }
  bool anyLeftToItk = false;
  for (std::size_t v = 1; v <= count; ++v)
  {
    if (!leftToItk[v - 1])
      continue;
    anyLeftToItk = true;
    if (!triedDirect)
      VORN_INFO << " ======== Loading volume " << v << " of " << count;
    const std::vector<std::string> &files = volumes[v - 1];
    if (direct)
      CopyVolume<ImageType>(files, v, count, region, buffer);
    else if (unsignedShort)
      CopyVolume<itk::Image<unsigned short, VDimension>>(files, v, count, region, stored);
    else
      CopyVolume<itk::Image<float, VDimension>>(files, v, count, region, wide.get());
  }
  // The largest value is found while the files are decoded: whole values
  // that all fit stay as they lie, without a second pass over the voxels.
  if (unsignedShort)
    ConvertUnsignedInPlace(buffer, region.GetNumberOfPixels() * count, volumes[0].front(),
                           anyLeftToItk ? LargestUnsigned(stored, region.GetNumberOfPixels() * count) : largest);
  else if (!direct)
    ConvertToShort(wide.get(), wideSize, buffer, type, volumes[0].front());
  return output;
}

namespace
{
  /** Where a mosaic's tiles lie and which slice each becomes. */
  struct MosaicTiles
  {
    std::uint64_t width;      // of the mosaic
    std::uint64_t tiles;      // per row
    std::uint64_t tileWidth;
    std::uint64_t tileHeight;
    std::uint64_t slices;
    bool reversed;            // tile k is slice slices - 1 - k
  };

  /** Cuts the mosaics of volumes first + 1 ... first + sources.size() (1-based)
   *  of count into their components of the interleaved buffer, tile row by
   *  tile row side by side (PutSideBySide). Returns the largest value
   *  written (lowest() for none). */
  template <typename TValue, typename TTarget>
  TTarget CutMosaics(const std::vector<const TValue *> &sources,
                     std::size_t first,
                     std::size_t count,
                     const MosaicTiles &grid,
                     TTarget *buffer)
  {
    const std::uint64_t sliceSize = grid.tileWidth * grid.tileHeight;
    TTarget largest = std::numeric_limits<TTarget>::lowest();
    for (std::uint64_t k = 0; k < grid.slices; ++k)
    {
      const std::uint64_t column = k % grid.tiles;
      const std::uint64_t row = k / grid.tiles;
      const std::uint64_t z = grid.reversed ? grid.slices - 1 - k : k;
      TTarget *target = buffer + first + z * sliceSize * count;
      for (std::uint64_t y = 0; y < grid.tileHeight; ++y, target += grid.tileWidth * count)
      {
        const std::uint64_t line = (row * grid.tileHeight + y) * grid.width + column * grid.tileWidth;
        largest = std::max(largest, PutSideBySide(sources, line, grid.tileWidth, count, target));
      }
    }
    return largest;
  }

  /** Reads the mosaic of volume v (1-based) of count through ITK's DICOM IO
   *  (a file that DecodeDirect leaves to it), refusing one whose size
   *  differs from the first mosaic's. */
  template <typename TValue, unsigned int VDimension>
  typename itk::Image<TValue, VDimension>::Pointer ReadMosaic(const std::string &file,
                                                               std::size_t v,
                                                               std::size_t count,
                                                               const itk::Size<VDimension> &mosaicSize)
  {
    using ImageType = itk::Image<TValue, VDimension>;
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetImageIO(vorn::DICOMImageIO::New());
    reader->SetFileName(file);
    try
    {
      reader->Update();
    }
    catch (const itk::ExceptionObject &e)
    {
      vornThrow() << " ITK Image file reader failed : " << e.GetDescription();
    }
    typename ImageType::Pointer image = reader->GetOutput();
    const typename ImageType::RegionType fileRegion = image->GetBufferedRegion();
    if (fileRegion.GetSize() != mosaicSize)
      vornThrow() << "Mosaic volume " << v << " of " << count << " (" << file << ") has the size "
                  << fileRegion.GetSize() << ", but the first mosaic has the size " << mosaicSize;
    return image;
  }

  /** Cuts every volume's mosaic, read as TValue, into the interleaved buffer
   *  of count components. Mosaics that GDCM decodes directly (one read of the
   *  file) are cut several at a time, as many as a quarter of the output's
   *  size (8 MiB at least) holds; a mosaic left to ITK's IO is cut on its
   *  own. Returns the largest value written. */
  template <typename TValue, unsigned int VDimension, typename TTarget>
  TTarget CutAllMosaics(const vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer &volumes,
                        const itk::Size<VDimension> &mosaicSize,
                        const MosaicTiles &grid,
                        TTarget *buffer)
  {
    const std::size_t count = volumes.size();
    const std::uint64_t mosaicValues = mosaicSize[0] * mosaicSize[1];
    // Each cut walks the whole output, writing a few components of every
    // voxel: with few mosaics a cut, most of the time goes in reading and
    // writing back cache lines of which a sliver changed. So the mosaics
    // decoded at once may take up to a quarter of the output's size (8 MiB
    // at least): a bounded share, whatever the series' length.
    const std::uint64_t outputBytes = grid.tileWidth * grid.tileHeight * grid.slices * count * sizeof(TTarget);
    const std::size_t perCut =
      DecodedAtOnce(mosaicValues * sizeof(TValue), count, std::max<std::uint64_t>(std::uint64_t(8) << 20, outputBytes / 4));
    // Where a file's data set holds the values as they are decoded, the cut
    // reads them there, and its reader is kept until the cut.
    std::vector<Decoded<TValue>> decoded(perCut);
    std::vector<std::unique_ptr<vorn::DICOMImageReader>> kept(perCut);
    std::vector<const TValue *> sources;
    TTarget largest = std::numeric_limits<TTarget>::lowest();
    std::size_t first = 0; // of the volumes decoded but not cut yet
    auto cutDecoded = [&] {
      if (!sources.empty())
        largest = std::max(largest, CutMosaics(sources, first, count, grid, buffer));
      sources.clear();
      for (auto &reader : kept)
        reader.reset();
    };
    for (std::size_t v = 1; v <= count; ++v)
    {
      VORN_INFO << " ======== Loading volume " << v << " of " << count;
      const std::string &file = volumes[v - 1].at(0);
      if (sources.empty())
        first = v - 1;
      // One read of the file where GDCM's values are those ITK's IO would give.
      const TValue *direct = nullptr;
      if constexpr (!std::is_floating_point<TValue>::value && VDimension == 3)
        if (mosaicSize[2] == 1)
          direct = DecodeDirect<TValue>(file, mosaicSize[0], mosaicSize[1], decoded[sources.size()], &kept[sources.size()]);
      if (direct != nullptr)
      {
        sources.push_back(direct);
        if (sources.size() == perCut)
          cutDecoded();
        continue;
      }
      cutDecoded();
      const auto image = ReadMosaic<TValue, VDimension>(file, v, count, mosaicSize);
      largest = std::max(largest, CutMosaics(std::vector<const TValue *>{image->GetBufferPointer()}, v - 1, count, grid, buffer));
    }
    cutDecoded();
    return largest;
  }
} // namespace

namespace
{
  /** The first mosaic file's header as ITK's DICOM IO reads it: size, type
   *  and geometry. */
  vorn::DICOMImageIO::Pointer ProbeMosaic(const std::string &firstFile)
  {
    auto io = vorn::DICOMImageIO::New();
    io->SetFileName(firstFile);
    try
    {
      io->ReadImageInformation();
    }
    catch (const itk::ExceptionObject &e)
    {
      vornThrow() << " ITK Image file reader failed : " << e.GetDescription();
    }
    return io;
  }

  /** The grid a mosaic series is cut into and where its tiles lie. */
  template <unsigned int VDimension>
  struct MosaicPlan
  {
    using GridType = itk::ImageBase<VDimension>;
    typename GridType::SizeType mosaicSize;
    typename GridType::RegionType region;
    typename GridType::SpacingType spacing;
    typename GridType::PointType origin;
    typename GridType::DirectionType direction;
    MosaicTiles grid;
  };

  /** The plan of the mosaics of the probed first file (ProbeMosaic) with the
   *  descriptor's slices; refuses a header whose tiles or spacing cannot
   *  make a grid. */
  template <unsigned int VDimension>
  MosaicPlan<VDimension> PlanMosaic(const vorn::DICOMImageIO &io,
                                    const std::string &firstFile,
                                    const vorn::MosaicDescriptor &mosaic)
  {
    static_assert(VDimension >= 3, "a mosaic is cut into a volume of at least three dimensions");
    MosaicPlan<VDimension> plan;
    plan.mosaicSize.Fill(1);
    for (unsigned int k = 0; k < VDimension && k < io.GetNumberOfDimensions(); ++k)
      plan.mosaicSize[k] = io.GetDimensions(k);
    typename MosaicPlan<VDimension>::GridType::RegionType mosaicRegion;
    mosaicRegion.SetSize(plan.mosaicSize);
    VORN_INFO << " == MOSAIC: " << RegionText(mosaicRegion);

    const std::uint64_t width = plan.mosaicSize[0];
    const std::uint64_t height = plan.mosaicSize[1];
    const std::uint64_t slices = mosaic.imagesInMosaic;
    if (slices == 0)
      vornThrow() << "Cannot cut the mosaic " << firstFile
                  << " into slices: its header gives no usable number of images in the mosaic";
    const std::uint64_t tiles = TilesPerRow(slices);
    const std::uint64_t tileWidth = width / tiles;
    const std::uint64_t tileHeight = height / tiles;
    if (tileWidth == 0 || tileHeight == 0)
      vornThrow() << "Cannot cut the mosaic " << firstFile << " of " << width << " x " << height << " pixels into "
                  << tiles << " x " << tiles << " tiles for " << slices << " slices";

    typename MosaicPlan<VDimension>::GridType::SizeType size;
    size.Fill(1);
    size[0] = tileWidth;
    size[1] = tileHeight;
    size[2] = slices;
    plan.region.SetSize(size);

    // Direction column j is the file's direction j; where the file has fewer
    // dimensions the column is the identity's.
    auto &direction = plan.direction;
    direction.SetIdentity();
    for (unsigned int j = 0; j < 3 && j < io.GetNumberOfDimensions(); ++j)
    {
      const std::vector<double> column = io.GetDirection(j);
      for (unsigned int k = 0; k < VDimension; ++k)
        direction[k][j] = k < column.size() ? column[k] : (k == j ? 1.0 : 0.0);
    }
    auto &spacing = plan.spacing;
    spacing.Fill(1.0);
    for (unsigned int k = 0; k < 3; ++k)
    {
      // From the header's text: what the grid cannot use is refused here, before
      // ITK inverts the grid's matrix.
      if (!(std::isfinite(mosaic.spacing[k]) && mosaic.spacing[k] > 0 && mosaic.spacing[k] <= 1e18))
        vornThrow() << "Cannot cut the mosaic " << firstFile << " into slices: its header gives the spacing "
                    << mosaic.spacing[k] << " along axis " << k << ", not a finite number > 0";
      spacing[k] = mosaic.spacing[k];
    }

    // The file's position is that of the whole mosaic frame's first pixel; the
    // slices sit centred in it: the first voxel lies half the unused width and
    // height further along the row and column directions.
    auto &origin = plan.origin;
    for (unsigned int k = 0; k < VDimension; ++k)
      origin[k] = io.GetOrigin(k);
    // (Where the frame is no whole multiple of the tiles, the centre is that
    // of the exact fraction, as dcm2niix and nibabel place it.)
    const double exactTiles = static_cast<double>(tiles);
    const double shift[2] = {0.5 * (static_cast<double>(width) - static_cast<double>(width) / exactTiles) * spacing[0],
                             0.5 * (static_cast<double>(height) - static_cast<double>(height) / exactTiles) * spacing[1]};
    for (unsigned int k = 0; k < VDimension; ++k)
      origin[k] += direction[k][0] * shift[0] + direction[k][1] * shift[1];

    // Tile k lies k slices along the CSA slice normal from tile 0. Scanners
    // also stack against row x column (a descending acquisition): the tiles
    // then go in reverse, so that the volume keeps the right-handed grid of the
    // file's orientation and its first slice is the last tile.
    double along = 0;
    for (unsigned int k = 0; k < 3; ++k)
      along += mosaic.sliceNormal[k] * direction[k][2];
    const bool reversed = along < 0;
    if (reversed)
      for (unsigned int k = 0; k < VDimension; ++k)
        origin[k] -= direction[k][2] * spacing[2] * static_cast<double>(slices - 1);
    plan.grid = MosaicTiles{width, tiles, tileWidth, tileHeight, slices, reversed};
    return plan;
  }

  /** The volumes of a mosaic series one at a time, each cut from its mosaic
   *  into the buffer it is asked into, as TValue (short, or unsigned 16-bit
   *  values kept in a short's bits and converted by the series' rule once
   *  all are known). */
  template <typename TValue>
  class MosaicVolumeSource : public vorn::DwiVolumeSource
  {
  public:
    MosaicVolumeSource(const vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer &volumes,
                       const MosaicPlan<3> &plan)
      : m_Volumes(volumes), m_Plan(plan), m_Grid(itk::VectorImage<short, 3>::New())
    {
      m_Grid->SetRegions(plan.region);
      m_Grid->SetSpacing(plan.spacing);
      m_Grid->SetOrigin(plan.origin);
      m_Grid->SetDirection(plan.direction);
      m_Grid->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(volumes.size()));
    }

    const itk::VectorImage<short, 3> &GetGrid() const override { return *m_Grid; }

    void FillVolume(std::size_t v, short *volume) override
    {
      const std::size_t count = m_Volumes.size();
      VORN_INFO << " ======== Loading volume " << v + 1 << " of " << count;
      const std::string &file = m_Volumes.at(v).at(0);
      // One read of the file where GDCM's values are those ITK's IO would
      // give, the reader kept while its values are cut; ITK's IO otherwise.
      Decoded<TValue> decoded;
      std::unique_ptr<vorn::DICOMImageReader> kept;
      typename itk::Image<TValue, 3>::Pointer image;
      const TValue *values =
        DecodeDirect<TValue>(file, m_Plan.mosaicSize[0], m_Plan.mosaicSize[1], decoded, &kept);
      if (values == nullptr)
      {
        image = ReadMosaic<TValue, 3>(file, v + 1, count, m_Plan.mosaicSize);
        values = image->GetBufferPointer();
      }
      m_Largest = std::max(m_Largest, CutMosaics(std::vector<const TValue *>{values}, 0, 1, m_Plan.grid,
                                                 reinterpret_cast<TValue *>(volume)));
    }

    void Finish(const Rewrite &rewrite) override
    {
      if constexpr (std::is_same<TValue, unsigned short>::value)
      {
        vorn::DiffusionImageShortConversion::Report report;
        if (!UnsignedNeedConversion(m_Largest, report))
          return;
        rewrite([&report](short *values, std::size_t size) { ConvertUnsigned(values, size, report); });
        vorn::DiffusionImageShortConversion::Warn("the DICOM series of " + m_Volumes[0].front(), report);
      }
    }

  private:
    vorn::DiffusionDICOMFileReaderHelper::VolumeFileNamesContainer m_Volumes;
    MosaicPlan<3> m_Plan;
    itk::VectorImage<short, 3>::Pointer m_Grid;
    TValue m_Largest = std::numeric_limits<TValue>::lowest();
  };
} // namespace

std::unique_ptr<vorn::DwiVolumeSource> vorn::DiffusionDICOMFileReaderHelper::StreamMosaic(
  const VolumeFileNamesContainer &volumes, const MosaicDescriptor &mosaic)
{
  const std::string &firstFile = volumes.at(0).at(0);
  const DICOMImageIO::Pointer io = ProbeMosaic(firstFile);
  const itk::IOComponentEnum type = io->GetComponentType();
  const bool asShort =
    type == itk::IOComponentEnum::SHORT || type == itk::IOComponentEnum::CHAR || type == itk::IOComponentEnum::UCHAR;
  if (!asShort && type != itk::IOComponentEnum::USHORT)
    return nullptr;
  // The 2-D file is cut as LoadMosaicToVector cuts it, into volumes of one
  // mosaic each (a 3-D mosaic frame is left to it).
  if (io->GetNumberOfDimensions() > 2 && io->GetDimensions(2) > 1)
    return nullptr;
  const MosaicPlan<3> plan = PlanMosaic<3>(*io, firstFile, mosaic);
  if (asShort)
    return std::make_unique<MosaicVolumeSource<short>>(volumes, plan);
  return std::make_unique<MosaicVolumeSource<unsigned short>>(volumes, plan);
}

template <typename TPixel, unsigned int VDimension>
typename itk::VectorImage<TPixel, VDimension>::Pointer
vorn::DiffusionDICOMFileReaderHelper::LoadMosaicToVector(const VolumeFileNamesContainer &volumes,
                                                         const MosaicDescriptor &mosaic)
{
  using ImageType = itk::Image<TPixel, VDimension>;
  using VectorImageType = itk::VectorImage<TPixel, VDimension>;

  // The probe reads the first file's header only: size, type and geometry.
  const std::string &firstFile = volumes.at(0).at(0);
  const DICOMImageIO::Pointer io = ProbeMosaic(firstFile);
  const MosaicPlan<VDimension> plan = PlanMosaic<VDimension>(*io, firstFile, mosaic);
  const typename ImageType::RegionType &region = plan.region;

  const std::size_t count = volumes.size();
  typename VectorImageType::Pointer output =
      NewVectorImage<VectorImageType, ImageType>(region, plan.spacing, plan.origin, plan.direction, count);

  // Short, char and byte voxels are copied as they are; other files (unsigned
  // 16-bit, or rescaled by a slope) are read as float and converted to short
  // for the whole series at once, as every DWI reader does.
  const itk::IOComponentEnum type = io->GetComponentType();
  const bool direct = !std::is_same<TPixel, short>::value || type == itk::IOComponentEnum::SHORT ||
                      type == itk::IOComponentEnum::CHAR || type == itk::IOComponentEnum::UCHAR;
  TPixel *buffer = output->GetBufferPointer();
  // Every value is written once: no initial fill.
  // As for a series of slices: unsigned 16-bit mosaics are cut into the
  // output's own buffer and converted there.
  const bool unsignedShort = std::is_same<TPixel, short>::value && type == itk::IOComponentEnum::USHORT;
  const std::size_t wideSize = direct || unsignedShort ? 0 : region.GetNumberOfPixels() * count;
  const std::unique_ptr<float[]> wide(wideSize == 0 ? nullptr : new float[wideSize]);
  const MosaicTiles &grid = plan.grid;
  const auto &mosaicSize = plan.mosaicSize;
  if (direct)
    CutAllMosaics<TPixel, VDimension>(volumes, mosaicSize, grid, buffer);
  else if (unsignedShort)
  {
    // The largest value is found while cutting: whole values that all fit
    // stay as they lie, without a second pass over the voxels.
    const unsigned short largest = CutAllMosaics<unsigned short, VDimension>(
      volumes, mosaicSize, grid, reinterpret_cast<unsigned short *>(buffer));
    ConvertUnsignedInPlace(buffer, region.GetNumberOfPixels() * count, volumes[0].front(), largest);
  }
  else
  {
    CutAllMosaics<float, VDimension>(volumes, mosaicSize, grid, wide.get());
    ConvertToShort(wide.get(), wideSize, buffer, type, volumes[0].front());
  }
  return output;
}

template itk::VectorImage<short, 3>::Pointer
vorn::DiffusionDICOMFileReaderHelper::LoadToVector<short, 3>(const VolumeFileNamesContainer &);
template itk::VectorImage<short, 3>::Pointer
vorn::DiffusionDICOMFileReaderHelper::LoadMosaicToVector<short, 3>(const VolumeFileNamesContainer &,
                                                                   const MosaicDescriptor &);
