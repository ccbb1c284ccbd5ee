#include "vornOnePassNiftiImageIO.h"

#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"

#include <itkImageIOFactory.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
  /** The component type of the values of a NIfTI datatype code that names one
   *  plain number a value (not RGB, RGBA or complex, whose parts the file
   *  interleaves itself); UNKNOWNCOMPONENTTYPE for any other. */
  itk::IOComponentEnum StoredComponentType(long code)
  {
    using C = itk::IOComponentEnum;
    static const std::pair<long, C> scalar[] = {{2, C::UCHAR},    {4, C::SHORT},       {8, C::INT},
                                                {16, C::FLOAT},   {64, C::DOUBLE},     {256, C::CHAR},
                                                {512, C::USHORT}, {768, C::UINT},      {1024, C::LONGLONG},
                                                {1280, C::ULONGLONG}};
    for (const auto &entry : scalar)
      if (entry.first == code)
        return entry.second;
    return C::UNKNOWNCOMPONENTTYPE;
  }

  bool IsScalarDatatype(long code) { return StoredComponentType(code) != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE; }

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
  // Scaled values are the IO's to convert to float.
  std::uint64_t voxOffset = 0, pixelBytes = 0;
  if (ReadNiftiLayout(read).scaled || !NiftiPixelStream::Promise(path, voxOffset, pixelBytes) || pixelBytes != bytes)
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
  // The values scaled as the header says (NiftiLayout): a scl_slope of 0 or
  // not finite means they are stored unscaled, whatever scl_inter holds, as
  // nibabel reads them; ITK's IO would add scl_inter to them (and hand them
  // out as float).
  const NiftiHeaderBytes read = ReadNiftiHeader(GetFileName());
  if (read.fields == nullptr)
    return;
  const NiftiLayout layout = ReadNiftiLayout(read);
  const itk::IOComponentEnum stored = StoredComponentType(layout.datatype);
  if (!layout.refusal.empty() || layout.scaled || stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
    return;
  SetRescaleSlope(1);
  SetRescaleIntercept(0);
  SetComponentType(stored);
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
