#include "vornNiftiHeader.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <memory>
#include <type_traits>

vorn::NiftiHeaderBytes vorn::ReadNiftiHeader(const std::string &path)
{
  // One open: its size and identity from the descriptor, the header through
  // zlib, which reads a plain file as it stands.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return NiftiHeaderBytes();
  const IOCheck::FileIdentity identity = IOCheck::FileIdentity::OfDescriptor(descriptor);
  gzFile file = gzdopen(descriptor, "rb");
  if (file == nullptr)
  {
    close(descriptor);
    return NiftiHeaderBytes();
  }
  std::unique_ptr<std::remove_pointer<gzFile>::type, int (*)(gzFile)> closer(file, gzclose);
  unsigned char bytes[sizeof(NiftiHeaderBytes::bytes)];
  const int got = gzread(file, bytes, sizeof(bytes));
  NiftiHeaderBytes result = ReadNiftiHeader(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
  result.opened = got >= 0;
  result.compressed = gzdirect(file) == 0;
  result.identity = identity;
  result.fileSize = identity.size;
  return result;
}

vorn::NiftiHeaderBytes vorn::ReadNiftiHeader(const unsigned char *bytes, std::size_t count)
{
  NiftiHeaderBytes result;
  count = std::min(count, sizeof(result.bytes));
  std::memcpy(result.bytes, bytes, count);
  if (count < 348)
    return result;
  bytes = result.bytes;
  if (std::memcmp(bytes + 344, "n+1", 4) == 0 || std::memcmp(bytes + 344, "ni1", 4) == 0)
    result.fields = &Nifti1;
  else if (count >= 540 && (std::memcmp(bytes + 4, "n+2", 4) == 0 || std::memcmp(bytes + 4, "ni2", 4) == 0))
    result.fields = &Nifti2;
  if (result.fields != nullptr)
  {
    const long long dims = NiftiHeader(bytes, *result.fields, false).Dim(0);
    result.swap = dims < 1 || dims > 7;
  }
  return result;
}

unsigned int vorn::NiftiValueSize(int datatype)
{
  static const std::pair<int, unsigned int> sizes[] = {
    {2, 1},    {4, 2},    {8, 4},    {16, 4},   {32, 8},   {64, 8},    {128, 3},   {256, 1},
    {512, 2},  {768, 4},  {1024, 8}, {1280, 8}, {1536, 16}, {1792, 16}, {2048, 32}, {2304, 4}};
  for (const auto &entry : sizes)
    if (entry.first == datatype)
      return entry.second;
  return 0;
}

vorn::NiftiLayout vorn::ReadNiftiLayout(const NiftiHeaderBytes &read)
{
  NiftiLayout layout;
  const NiftiHeader header = read.Header();
  const bool one = read.fields->twoByteCodes;
  const unsigned char *raw = read.bytes;
  layout.singleFile = one ? std::memcmp(raw + 344, "n+1", 4) == 0 : std::memcmp(raw + 4, "n+2", 4) == 0;
  layout.intent = one ? ReadField<std::int16_t>(raw, 68, read.swap) : ReadField<std::int32_t>(raw, 504, read.swap);
  std::ostringstream why;
  // NIfTI-1 files are told apart by the NIfTI IO; a NIfTI-2 header must say
  // its size, as the format asks and nibabel requires.
  const std::int32_t size = ReadField<std::int32_t>(raw, 0, read.swap);
  if (!one && size != 540)
  {
    why << "its NIfTI-2 header gives sizeof_hdr " << size << " (a NIfTI-2 header is 540 bytes)";
    layout.refusal = why.str();
    return layout;
  }
  // The last four bytes of the NIfTI-2 magic are there to show a file that
  // was altered on its way (as a copy in text mode alters one): a file whose
  // bytes there differ is not what was written. Zeros, which some writers
  // leave there, are read, as nibabel reads them.
  if (!one && std::memcmp(raw + 8, "\r\n\032\n", 4) != 0 && std::memcmp(raw + 8, "\0\0\0\0", 4) != 0)
  {
    why << "its NIfTI-2 magic ends in bytes" << std::hex << std::setfill('0');
    for (unsigned int i = 8; i < 12; ++i)
      why << ' ' << std::setw(2) << static_cast<unsigned int>(raw[i]);
    why << " instead of 0d 0a 1a 0a: the file was altered after it was written";
    layout.refusal = why.str();
    return layout;
  }
  const long long dims = header.Dim(0);
  if (dims < 1 || dims > 7)
  {
    why << "its NIfTI header gives " << dims << " dimensions (1 to 7 are possible)";
    layout.refusal = why.str();
    return layout;
  }
  for (unsigned int i = 1; i <= dims; ++i)
  {
    const long long extent = header.Dim(i);
    if (extent < 1)
    {
      why << "its NIfTI header gives dim[" << i << "] = " << extent << ", not an extent of at least 1";
      layout.refusal = why.str();
      return layout;
    }
    layout.extents.push_back(static_cast<std::uint64_t>(extent));
  }
  layout.datatype = ReadField<std::int16_t>(raw, one ? 70 : 12, read.swap);
  layout.valueSize = NiftiValueSize(layout.datatype);
  if (layout.valueSize == 0)
  {
    why << "its NIfTI header gives datatype " << layout.datatype << ", which is no NIfTI data type";
    layout.refusal = why.str();
    return layout;
  }
  // ITK's NIfTI IO takes the values of a voxel from the vector extent
  // (dim[5]) and the datatype alike, and lays out symmetric matrices by the
  // extent: with complex, RGB or RGBA values on vectors or matrices, or a
  // matrix extent that is no lower triangle (n(n+1)/2 values), it writes past
  // the buffer it reads into.
  const int NiftiIntentSymmetricMatrix = 1005;
  const std::uint64_t vectorExtent = layout.extents.size() >= 5 ? layout.extents[4] : 1;
  const bool symmetricMatrix = layout.intent == NiftiIntentSymmetricMatrix;
  const unsigned int valuesAVoxel = layout.datatype == 128 ? 3 : layout.datatype == 2304 ? 4
                                  : (layout.datatype == 32 || layout.datatype == 1792 || layout.datatype == 2048) ? 2
                                                                                                                 : 1;
  if (valuesAVoxel > 1 && (vectorExtent > 1 || symmetricMatrix))
  {
    why << "its NIfTI header gives datatype " << layout.datatype << ", of " << valuesAVoxel
        << " values a voxel, to ";
    if (symmetricMatrix)
      why << "symmetric matrices (intent 1005), whose entries are single numbers";
    else
      why << "vectors of " << vectorExtent << " components (dim[5])";
    layout.refusal = why.str();
    return layout;
  }
  const long double order = std::floor((std::sqrt(8.0L * vectorExtent + 1) - 1) / 2);
  if (symmetricMatrix && order * (order + 1) / 2 != static_cast<long double>(vectorExtent))
  {
    why << "its NIfTI header marks symmetric matrices (intent 1005) of dim[5] = " << vectorExtent
        << " values, which is no lower triangle of a matrix (n(n+1)/2 values: 1, 3, 6, 10 ...)";
    layout.refusal = why.str();
    return layout;
  }
  long double bytes = layout.valueSize;
  for (std::uint64_t extent : layout.extents)
    bytes *= static_cast<long double>(extent);
  if (!(bytes < 4.6e18L))
  {
    why << "its NIfTI header describes " << static_cast<double>(bytes) << " bytes of pixels, more than any file holds";
    layout.refusal = why.str();
    return layout;
  }
  layout.pixelBytes = static_cast<std::uint64_t>(bytes);

  const long double offset = one ? static_cast<long double>(ReadField<float>(raw, 108, read.swap))
                                 : static_cast<long double>(ReadField<std::int64_t>(raw, 168, read.swap));
  // The least offset of the pixels of a single file: the header and the
  // four bytes that say whether extensions follow.
  const long double least = layout.singleFile ? (one ? 352 : 544) : 0;
  if (!(offset >= least) || !(offset < 4.6e18L))
  {
    why << "its NIfTI header gives vox_offset " << static_cast<double>(offset) << ", not a byte offset";
    if (layout.singleFile)
      why << " of at least " << static_cast<double>(least) << " (where the pixels of a single file can begin)";
    layout.refusal = why.str();
    return layout;
  }
  layout.voxOffset = static_cast<std::uint64_t>(offset);

  // scl_slope and scl_inter, as they are applied to the stored values.
  const std::size_t scaling = one ? 112 : 176;
  const double slope = header.Value(scaling, 0), inter = header.Value(scaling, 1);
  if (std::isfinite(slope) && slope != 0)
  {
    if (!std::isfinite(inter))
    {
      why << "its NIfTI header gives scl_slope " << slope << " but scl_inter " << inter << ", not a finite number";
      layout.refusal = why.str();
      return layout;
    }
    layout.scaled = !(slope == 1 && inter == 0);
    layout.slope = slope;
    layout.inter = inter;
  }
  return layout;
}
