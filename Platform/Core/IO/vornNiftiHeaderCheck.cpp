#include "vornNiftiHeaderCheck.h"

#include "vornException.h"
#include "vornFileExtension.h"
#include "vornImageIOGeometryCheck.h"
#include "vornInflateStream.h"
#include "vornNiftiHeader.h"
#include "vornNumericTypes.h"
#include "vornReadField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>

namespace
{
  using vorn::NiftiHeader;
  using vorn::IOCheck::FileSize;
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
  bool NiftiPromise(const std::string &bytes, PromisedData &data)
  {
    const NiftiHeaderBytes read =
      ReadNiftiHeader(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    if (read.fields == nullptr)
      return false; // no NIfTI: the IO decides
    const NiftiLayout layout = ReadNiftiLayout(read);
    // A header with its data in another file is the IO's to count; one it
    // cannot take, CheckNiftiHeader's to refuse.
    if (!layout.singleFile || !layout.refusal.empty() || layout.valueSize == 0)
      return false;
    data.extents = layout.extents;
    data.skip = layout.voxOffset;
    data.pixelBytes = layout.pixelBytes;
    return true;
  }

  void CheckNiftiDataSize(const std::string &path) { CheckNiftiDataSize(path, ReadNiftiHeader(path)); }

  void CheckNiftiDataSize(const std::string &path, const NiftiHeaderBytes &read)
  {
    if (read.fields == nullptr)
      return;
    const NiftiLayout layout = ReadNiftiLayout(read);
    if (!layout.singleFile || !layout.refusal.empty() || layout.valueSize == 0)
      return;
    const std::uint64_t size = read.fileSize;
    // Deflate compresses no more than about 1032 to 1. (A file that holds
    // less than its header promises, yet not absurdly less, is refused by
    // the completeness check, which says where its data ends.)
    const long double available = static_cast<long double>(size) * (read.compressed ? 1100 : 1);
    if (static_cast<long double>(layout.pixelBytes) > available)
      vornThrow() << "Cannot read \"" << path << "\": its header describes " << layout.pixelBytes
                  << " bytes of pixels, more than its " << size << " bytes can hold";
  }
} // namespace vorn::IOCheck

void vorn::ImageIOGeometryCheck::CheckNiftiHeader(const std::string &path, const NiftiHeaderBytes &read)
{
  if (read.fields == nullptr)
  {
    // A ".nii" or ".nii.gz" is a NIfTI or nothing: the IO would read one
    // whose magic is damaged as an Analyze 7.5 header, its s-form dropped.
    if (HasFileExtension(path, ".nii") || HasFileExtension(path, ".nii.gz"))
      vornThrow() << "Cannot read \"" << path << "\": it holds no NIfTI header (no \"n+1\" or \"n+2\" magic"
                  << " where its name says one is)";
    return; // Analyze 7.5 or no NIfTI at all: the IO decides
  }
  const NiftiFields *fields = read.fields;
  const NiftiHeader header = read.Header();
  const NiftiLayout layout = ReadNiftiLayout(read);
  if (!layout.refusal.empty())
    vornThrow() << "Cannot read \"" << path << "\": " << layout.refusal;
  // The transform codes the format defines: unknown, scanner, aligned,
  // Talairach, MNI 152 and another template. Readers part ways over any
  // other (the NIfTI library places the image by such a form, nibabel drops
  // it), so a file holding one has no one place.
  for (const auto &[name, offset] : {std::pair<const char *, std::size_t>("qform_code", fields->qformCode),
                                     std::pair<const char *, std::size_t>("sform_code", fields->sformCode)})
  {
    const long code = header.Code(offset);
    if (code < 0 || code > 5)
      vornThrow() << "Cannot read \"" << path << "\": its NIfTI header gives " << name << " " << code
                  << ", which is no NIfTI transform code (0 to 5)";
  }
  const long long dims = header.Dim(0);
  auto pixdim = [](unsigned int i) { return "pixdim[" + std::to_string(i) + "]"; };
  CheckValues(path, header, fields->pixdim, 1, static_cast<unsigned int>(dims), pixdim);
  const bool qform = header.Code(fields->qformCode) > 0, sform = header.Code(fields->sformCode) > 0;
  if (qform)
  {
    const char *const quatern[] = {"quatern_b", "quatern_c", "quatern_d", "qoffset_x", "qoffset_y", "qoffset_z"};
    CheckValues(path, header, fields->pixdim, 0, 1, pixdim);
    CheckValues(path, header, fields->quatern, 0, 6, [&quatern](unsigned int i) { return std::string(quatern[i]); });
    // A quaternion that is no rotation places nothing: the sform places the
    // image instead (NiftiSformGeometry), and without one there is no place.
    if (!header.QformPlaces() && !sform)
      vornThrow() << "Cannot read \"" << path << "\": the qform of its NIfTI header is no rotation (quatern_b^2 + "
                  << "quatern_c^2 + quatern_d^2 is " << header.QuaternionNorm() << ", more than 1) and it has no sform";
  }
  if (header.QformPlaces())
  {
    // qfac is -1 or 1 (0 taken as 1). A positive other value both nibabel
    // and the NIfTI library take as 1; over a negative one they part ways
    // (nibabel takes 1, the library -1).
    const double qfac = header.Value(fields->pixdim, 0);
    if (qfac < 0 && qfac != -1)
    {
      std::ostringstream value; // every digit: it may differ from -1 in the last
      value << std::setprecision(17) << qfac;
      vornThrow() << "Cannot read \"" << path << "\": its NIfTI header gives qfac (pixdim[0]) " << value.str()
                  << ", not -1 or 1";
    }
  }
  // The image holds no voxel smaller than vorn::eps (it would take 1 mm
  // instead): no form that places the image may give one.
  if (header.QformPlaces() || !sform)
    for (unsigned int i = 1; i <= 3 && i <= dims; ++i)
    {
      const double size = header.Value(fields->pixdim, i);
      if (size > 0 && size < vorn::eps)
        vornThrow() << "Cannot read \"" << path << "\": its NIfTI header gives pixdim[" << i << "] " << size
                    << ", a voxel size below " << vorn::eps << " mm";
    }
  if (sform)
  {
    CheckValues(path, header, fields->srow, 0, 12, [](unsigned int i) {
      return std::string("srow_") + "xyz"[i / 4] + "[" + std::to_string(i % 4) + "]";
    });
    std::vector<long double> matrix(9);
    for (unsigned int r = 0; r < 3; ++r)
      for (unsigned int c = 0; c < 3; ++c)
        matrix[r * 3 + c] = header.Value(fields->srow, r * 4 + c);
    for (unsigned int c = 0; c < 3; ++c)
    {
      const long double length =
        std::sqrt(matrix[c] * matrix[c] + matrix[3 + c] * matrix[3 + c] + matrix[6 + c] * matrix[6 + c]);
      if (length > 0 && length < vorn::eps)
        vornThrow() << "Cannot read \"" << path << "\": the s-form (srow_x, srow_y, srow_z) of its NIfTI header "
                    << "gives axis " << c << " a voxel size of " << static_cast<double>(length) << " mm, below "
                    << vorn::eps << " mm";
    }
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

vorn::NiftiPixelStream::NiftiPixelStream(const std::string &path, std::uint64_t voxOffset, const NiftiHeaderBytes &read)
  : m_Path(path)
{
  // Compressed or plain as the record found the file.
  if (read.compressed)
  {
    m_Stream = std::make_unique<InflateStream>(path, 0, 0, InflateStream::Format::Gzip);
    // The pixels must be those of the header the caller's checks judged.
    IOCheck::RequireUnchanged(path, read.identity);
    if (m_Stream->Skip(voxOffset) < voxOffset)
      RefuseEnd();
    return;
  }
  // A plain file: read as it stands.
  m_Plain = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*m_Plain)
    vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
  IOCheck::RequireUnchanged(path, read.identity);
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
