#include "vornOnePassNiftiImageIO.h"

#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"

#include <itkImageIOFactory.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
  /** Whether the NIfTI datatype code names one plain number a value (not
   *  RGB, RGBA or complex, whose parts the file interleaves itself). */
  bool IsScalarDatatype(long code)
  {
    // uint8, int16, int32, float32, float64, int8, uint16, uint32, int64, uint64
    static const long scalar[] = {2, 4, 8, 16, 64, 256, 512, 768, 1024, 1280};
    return std::find(std::begin(scalar), std::end(scalar), code) != std::end(scalar);
  }

  /** The values of a multi-component image as the file holds them: each
   *  component's volumes one after the other (the fifth axis), as ITK's IO
   *  reads them for a vector intent, scattered into the interleaved pixels
   *  of the buffer piece by piece, so no second copy of the image is held. */
  void ScatterComponents(
      vorn::NiftiPixelStream &stream, char *buffer, std::size_t bytes, std::size_t valueSize, std::size_t components)
  {
    const std::size_t values = bytes / valueSize;
    const std::size_t perComponent = values / components;
    std::vector<char> piece(std::min<std::size_t>(bytes, std::size_t(1) << 20) / valueSize * valueSize);
    const std::size_t perPiece = piece.size() / valueSize;
    for (std::size_t first = 0; first < values; first += perPiece)
    {
      const std::size_t count = std::min(perPiece, values - first);
      stream.Read(piece.data(), count * valueSize);
      for (std::size_t e = 0; e < count; ++e)
      {
        const std::size_t value = first + e;
        const std::size_t component = value / perComponent, pixel = value % perComponent;
        std::memcpy(buffer + (pixel * components + component) * valueSize, piece.data() + e * valueSize, valueSize);
      }
    }
  }
} // namespace

bool vorn::OnePassNiftiImageIO::ReadPlainPixels(const itk::ImageIOBase *io,
                                                const std::string &path,
                                                char *buffer,
                                                std::size_t bytes)
{
  if (!NiftiSformGeometry::IsNifti(io))
    return false;
  const std::size_t components = io->GetNumberOfComponents();
  // Several components are taken as the fifth axis's plain values only for
  // a vector pixel; tensors (the IO reorders their triangle), RGB, complex
  // and the rest are left to the IO.
  if (components != 1 && io->GetPixelType() != itk::IOPixelEnum::VECTOR)
    return false;
  const NiftiHeaderBytes read = ReadNiftiHeader(path);
  if (read.fields == nullptr)
    return false;
  const NiftiHeader header = read.Header();
  if (components != 1)
  {
    const bool nifti1 = read.fields->twoByteCodes;
    const long datatype = ReadField<std::int16_t>(read.bytes, nifti1 ? 70 : 12, read.swap);
    const long intent = nifti1 ? ReadField<std::int16_t>(read.bytes, 68, read.swap)
                               : ReadField<std::int32_t>(read.bytes, 504, read.swap);
    const long long dimensions = header.Dim(0);
    if (!IsScalarDatatype(datatype) || intent == 1005 || dimensions < 5 ||
        header.Dim(5) != static_cast<long long>(components) || (dimensions >= 6 && header.Dim(6) > 1) ||
        (dimensions >= 7 && header.Dim(7) > 1))
      return false;
  }
  // scl_slope and scl_inter: the IO converts scaled values to float.
  const std::size_t scaling = read.fields->twoByteCodes ? 112 : 176;
  const double slope = header.Value(scaling, 0), inter = header.Value(scaling, 1);
  std::uint64_t voxOffset = 0, pixelBytes = 0;
  if (!((slope == 0 || slope == 1) && inter == 0) || !NiftiPixelStream::Promise(path, voxOffset, pixelBytes) ||
      pixelBytes != bytes)
    return false;
  const std::size_t size = io->GetComponentSize();
  NiftiPixelStream stream(path, voxOffset);
  if (components == 1)
    stream.Read(buffer, bytes);
  else
    ScatterComponents(stream, buffer, bytes, size, components);
  stream.Finish();
  if (read.swap && size > 1)
    for (std::size_t i = 0; i + size <= bytes; i += size)
      std::reverse(buffer + i, buffer + i + size);
  return true;
}

itk::ImageIOBase::Pointer vorn::OnePassNiftiImageIO::CreateForReading(const std::string &path)
{
  itk::ImageIOBase::Pointer io =
    itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::ImageIOFactory::IOFileModeEnum::ReadMode);
  if (NiftiSformGeometry::IsNifti(io.GetPointer()) && dynamic_cast<OnePassNiftiImageIO *>(io.GetPointer()) == nullptr)
    io = OnePassNiftiImageIO::New();
  return io;
}

void vorn::OnePassNiftiImageIO::ReadImageInformation()
{
  NiftiSformGeometry::ReadImageInformationPlacingShear(this, [this] { Superclass::ReadImageInformation(); });
}

void vorn::OnePassNiftiImageIO::Read(void *buffer)
{
  const std::string path = GetFileName();
  const std::size_t bytes =
    static_cast<std::size_t>(GetIORegion().GetNumberOfPixels()) * GetComponentSize() * GetNumberOfComponents();
  if (ReadPlainPixels(this, path, static_cast<char *>(buffer), bytes))
    return;
  ImageIOGeometryCheck::ReadComplete(path, [&] { Superclass::Read(buffer); });
}
