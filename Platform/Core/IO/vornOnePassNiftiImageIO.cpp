#include "vornOnePassNiftiImageIO.h"

#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"

#include <algorithm>
#include <cstdint>

bool vorn::OnePassNiftiImageIO::ReadPlainPixels(const itk::ImageIOBase *io,
                                                const std::string &path,
                                                char *buffer,
                                                std::size_t bytes)
{
  if (!NiftiSformGeometry::IsNifti(io) || io->GetNumberOfComponents() != 1)
    return false;
  const NiftiHeaderBytes read = ReadNiftiHeader(path);
  if (read.fields == nullptr)
    return false;
  // scl_slope and scl_inter: the IO converts scaled values to float.
  const std::size_t scaling = read.fields->twoByteCodes ? 112 : 176;
  const NiftiHeader header = read.Header();
  const double slope = header.Value(scaling, 0), inter = header.Value(scaling, 1);
  std::uint64_t voxOffset = 0, pixelBytes = 0;
  if (!((slope == 0 || slope == 1) && inter == 0) || !NiftiPixelStream::Promise(path, voxOffset, pixelBytes) ||
      pixelBytes != bytes)
    return false;
  NiftiPixelStream stream(path, voxOffset);
  stream.Read(buffer, bytes);
  stream.Finish();
  const std::size_t size = io->GetComponentSize();
  if (read.swap && size > 1)
    for (std::size_t i = 0; i + size <= bytes; i += size)
      std::reverse(buffer + i, buffer + i + size);
  return true;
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
