#include "vornNiftiHeaderCheck.h"

#include "vornException.h"
#include "vornImageIOGeometryCheck.h"
#include "vornInflateStream.h"
#include "vornNiftiHeader.h"
#include "vornReadField.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

namespace
{
  using vorn::NiftiHeader;
  using vorn::IOCheck::LargestCoordinate;
  using vorn::IOCheck::NormalizedDeterminant;
  using vorn::IOCheck::PromisedData;
  using vorn::IOCheck::SmallestNormalizedDeterminant;
  using vorn::IOCheck::Usable;

  /** Checks `count` floating-point fields from field `first` of the run at
   *  offset; name(i) names field i in the message. */
  template <typename TName>
  void CheckValues(const std::string &path,
                   const NiftiHeader &header,
                   std::size_t offset,
                   unsigned int first,
                   unsigned int count,
                   TName name)
  {
    for (unsigned int i = first; i < first + count; ++i)
    {
      const double value = header.Value(offset, i);
      if (!Usable(value))
        vornThrow() << "Cannot read \"" << path << "\": its NIfTI header field " << name(i) << " is " << value
                    << ", not a finite number of at most " << LargestCoordinate;
    }
  }
} // namespace

namespace vorn::IOCheck
{
  /** Bytes of one value of a NIfTI datatype, 0 for a code the IO refuses. */
  unsigned int NiftiTypeSize(int datatype)
  {
    static const std::pair<int, unsigned int> sizes[] = {
      {2, 1},    {4, 2},    {8, 4},    {16, 4},   {32, 8},   {64, 8},    {128, 3},   {256, 1},
      {512, 2},  {768, 4},  {1024, 8}, {1280, 8}, {1536, 16}, {1792, 16}, {2048, 32}, {2304, 4}};
    for (const auto &entry : sizes)
      if (entry.first == datatype)
        return entry.second;
    return 0;
  }

  /** The promise of a single-file NIfTI-1 or NIfTI-2 header (bytes from the
   *  start of the file, inflated where it is compressed); false for anything
   *  else. */
  bool NiftiPromise(const std::string &bytes, PromisedData &data)
  {
    const auto *raw = reinterpret_cast<const unsigned char *>(bytes.data());
    const NiftiFields *fields = nullptr;
    std::size_t headerSize = 0;
    if (bytes.size() >= 348 && std::memcmp(raw + 344, "n+1", 4) == 0)
    {
      fields = &Nifti1;
      headerSize = 348;
    }
    else if (bytes.size() >= 540 && std::memcmp(raw + 4, "n+2", 4) == 0)
    {
      fields = &Nifti2;
      headerSize = 540;
    }
    if (fields == nullptr)
      return false; // a header with its data in another file, or no NIfTI: the IO decides
    const bool swap = NiftiHeader(raw, *fields, false).Dim(0) < 1 || NiftiHeader(raw, *fields, false).Dim(0) > 7;
    const NiftiHeader header(raw, *fields, swap);
    const long long dims = header.Dim(0);
    if (dims < 1 || dims > 7)
      return false;
    const bool one = fields->twoByteCodes;
    const unsigned int typeSize =
      NiftiTypeSize(vorn::ReadField<std::int16_t>(raw, one ? 70 : 12, swap));
    const long double voxOffset = one ? static_cast<long double>(vorn::ReadField<float>(raw, 108, swap))
                                      : static_cast<long double>(vorn::ReadField<std::int64_t>(raw, 168, swap));
    if (typeSize == 0 || !(voxOffset >= 0) || !(voxOffset < 4.6e18L))
      return false;
    data.extents.clear();
    for (long long i = 1; i <= dims; ++i)
    {
      // As the NIfTI library reads it: an extent below 1 counts as 1.
      const long long extent = header.Dim(static_cast<unsigned int>(i));
      data.extents.push_back(static_cast<std::uint64_t>(std::max(1LL, extent)));
    }
    data.skip = std::max<std::uint64_t>(static_cast<std::uint64_t>(voxOffset), headerSize);
    return PixelBytes(data.extents, typeSize, data.pixelBytes);
  }
} // namespace vorn::IOCheck

void vorn::ImageIOGeometryCheck::CheckNiftiHeader(const std::string &path)
{
  const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(path);
  if (read.fields == nullptr)
    return; // Analyze 7.5 or no NIfTI at all: the IO decides
  const NiftiFields *fields = read.fields;
  const NiftiHeader header = read.Header();
  const long long dims = header.Dim(0);
  if (dims < 1 || dims > 7)
    vornThrow() << "Cannot read \"" << path << "\": its NIfTI header gives " << dims
                << " dimensions (1 to 7 are possible)";
  auto pixdim = [](unsigned int i) { return "pixdim[" + std::to_string(i) + "]"; };
  CheckValues(path, header, fields->pixdim, 1, static_cast<unsigned int>(dims), pixdim);
  if (header.Code(fields->qformCode) > 0)
  {
    const char *const quatern[] = {"quatern_b", "quatern_c", "quatern_d", "qoffset_x", "qoffset_y", "qoffset_z"};
    CheckValues(path, header, fields->pixdim, 0, 1, pixdim);
    CheckValues(path, header, fields->quatern, 0, 6, [&quatern](unsigned int i) { return std::string(quatern[i]); });
  }
  if (header.Code(fields->sformCode) > 0)
  {
    CheckValues(path, header, fields->srow, 0, 12, [](unsigned int i) {
      return std::string("srow_") + "xyz"[i / 4] + "[" + std::to_string(i % 4) + "]";
    });
    std::vector<long double> matrix(9);
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        matrix[r * 3 + c] = header.Value(fields->srow, r * 4 + c);
    if (NormalizedDeterminant(matrix, 3) < SmallestNormalizedDeterminant)
      vornThrow() << "Cannot read \"" << path
                  << "\": the s-form (srow_x, srow_y, srow_z) of its NIfTI header is degenerate: its axes are "
                     "zero or parallel";
  }
}

void vorn::ImageIOGeometryCheck::RefuseNiftiDataEnd(const std::string &path,
                                                    std::uint64_t have,
                                                    const std::string &damage,
                                                    DataEnding ending)
{
  const NiftiHeaderBytes read = ReadNiftiHeader(path);
  PromisedData data;
  const bool known = read.fields != nullptr &&
                     NiftiPromise(std::string(reinterpret_cast<const char *>(read.bytes), sizeof(read.bytes)), data);
  if (!damage.empty())
    vornThrow() << "Cannot read \"" << path << "\": its compressed image data is damaged after " << have
                << " bytes of pixels (" << damage << ")";
  if (ending == DataEnding::BeforeCheckSum)
    vornThrow() << "Cannot read \"" << path << "\": the file is cut short: its compressed image data ends before "
                   "its check sum";
  vornThrow() << "Cannot read \"" << path << "\": the image data ends" << (known ? WhereDataEnds(data, have) : "")
              << ", after " << have << " of the " << (known ? std::to_string(data.pixelBytes) : std::string("?"))
              << " bytes of pixels its header promises ("
              << (ending == DataEnding::StreamEnds ? "its compressed data ends there" : "the file is cut short") << ")";
}

vorn::NiftiPixelStream::NiftiPixelStream(const std::string &path, std::uint64_t voxOffset) : m_Path(path)
{
  if (InflateStream::IsGzip(path))
  {
    m_Stream = std::make_unique<InflateStream>(path, 0, 0, InflateStream::Format::Gzip);
    if (m_Stream->Skip(voxOffset) < voxOffset)
      RefuseEnd();
    return;
  }
  // A plain file: read as it stands.
  m_Plain = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*m_Plain)
    vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
  if (!m_Plain->seekg(static_cast<std::streamoff>(std::min<std::uint64_t>(
        voxOffset, static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())))))
    RefuseEnd();
}

vorn::NiftiPixelStream::~NiftiPixelStream() = default;

void vorn::NiftiPixelStream::RefuseEnd()
{
  using Ending = ImageIOGeometryCheck::DataEnding;
  if (!m_Stream)
    ImageIOGeometryCheck::RefuseNiftiDataEnd(m_Path, m_Read, "", Ending::CutShort);
  // A compressed stream that ended whole is only short.
  const bool whole = m_Stream->GetStatus() == InflateStream::Status::Complete;
  ImageIOGeometryCheck::RefuseNiftiDataEnd(m_Path, m_Read, m_Stream->GetDamage(),
                                           whole ? Ending::StreamEnds : Ending::CutShort);
}

void vorn::NiftiPixelStream::Read(void *target, std::size_t bytes)
{
  std::size_t got = 0;
  if (m_Stream)
    got = m_Stream->Read(target, bytes);
  else
  {
    m_Plain->read(static_cast<char *>(target), static_cast<std::streamsize>(bytes));
    got = static_cast<std::size_t>(m_Plain->gcount());
  }
  m_Read += got;
  if (got < bytes)
    RefuseEnd();
}

void vorn::NiftiPixelStream::Finish()
{
  // A plain file has nothing to verify; bytes after the pixels are no concern.
  if (!m_Stream)
    return;
  using Ending = ImageIOGeometryCheck::DataEnding;
  switch (m_Stream->ReadToEnd())
  {
    case InflateStream::Status::Complete:
      return;
    case InflateStream::Status::CutShort:
      ImageIOGeometryCheck::RefuseNiftiDataEnd(m_Path, m_Read, "", Ending::BeforeCheckSum);
    default:
      ImageIOGeometryCheck::RefuseNiftiDataEnd(m_Path, m_Read, m_Stream->GetDamage(), Ending::CutShort);
  }
}

bool vorn::NiftiPixelStream::Promise(const std::string &path, std::uint64_t &voxOffset, std::uint64_t &pixelBytes)
{
  const NiftiHeaderBytes read = ReadNiftiHeader(path);
  PromisedData data;
  if (read.fields == nullptr ||
      !NiftiPromise(std::string(reinterpret_cast<const char *>(read.bytes), sizeof(read.bytes)), data))
    return false;
  voxOffset = data.skip;
  pixelBytes = data.pixelBytes;
  return true;
}
