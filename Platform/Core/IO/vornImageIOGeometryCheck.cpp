#include "vornImageIOGeometryCheck.h"

#include "vornException.h"
#include "vornInflateStream.h"
#include "vornNiftiHeader.h"
#include "vornNrrdHeaderCheck.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornReadField.h"

#include <itkImageIOBase.h>
#include <itkNrrdImageIO.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <string>
#include <type_traits>
#include <vector>

using vorn::NiftiFields;
using vorn::NiftiHeader;
using vorn::Nifti1;
using vorn::Nifti2;

namespace
{
  // Coordinates, spacings and matrix elements beyond this are refused: the
  // NIfTI library and ITK compute in float, where squaring them overflows.
  constexpr double LargestCoordinate = 1e18;

  // Below this |determinant| of the direction matrix with unit columns, the
  // axes are (nearly) parallel or zero: no usable inverse.
  constexpr double SmallestNormalizedDeterminant = 1e-6;

  /** The determinant of an n x n matrix (row-major) by elimination with
   *  partial pivoting; long double so that only absurd inputs overflow. */
  long double Determinant(std::vector<long double> m, unsigned int n)
  {
    long double det = 1;
    for (unsigned int c = 0; c < n; ++c)
    {
      unsigned int pivot = c;
      for (unsigned int r = c + 1; r < n; ++r)
        if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c]))
          pivot = r;
      if (m[pivot * n + c] == 0)
        return 0;
      if (pivot != c)
      {
        for (unsigned int k = 0; k < n; ++k)
          std::swap(m[c * n + k], m[pivot * n + k]);
        det = -det;
      }
      det *= m[c * n + c];
      for (unsigned int r = c + 1; r < n; ++r)
      {
        const long double f = m[r * n + c] / m[c * n + c];
        for (unsigned int k = c; k < n; ++k)
          m[r * n + k] -= f * m[c * n + k];
      }
    }
    return det;
  }

  /** |det| of the matrix whose columns are those of m scaled to unit length;
   *  0 when a column is zero. */
  double NormalizedDeterminant(std::vector<long double> m, unsigned int n)
  {
    for (unsigned int c = 0; c < n; ++c)
    {
      long double norm = 0;
      for (unsigned int r = 0; r < n; ++r)
        norm += m[r * n + c] * m[r * n + c];
      norm = std::sqrt(norm);
      if (!(norm > 0))
        return 0;
      for (unsigned int r = 0; r < n; ++r)
        m[r * n + c] /= norm;
    }
    return static_cast<double>(std::fabs(Determinant(m, n)));
  }

  bool Usable(double value) { return std::isfinite(value) && std::fabs(value) <= LargestCoordinate; }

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

namespace
{
  void CheckMetaImageDimensions(const std::string &path);
} // namespace

void vorn::ImageIOGeometryCheck::ReadImageInformation(itk::ImageIOBase *io, const std::string &path)
{
  if (std::strcmp(io->GetNameOfClass(), "NiftiImageIO") == 0)
    CheckNiftiHeader(path);
  else if (std::strcmp(io->GetNameOfClass(), "NrrdImageIO") == 0)
    CheckNrrdHeader(path);
  else if (std::strcmp(io->GetNameOfClass(), "MetaImageIO") == 0)
    CheckMetaImageDimensions(path);
  else if (std::strcmp(io->GetNameOfClass(), "Bruker2dseqImageIO") == 0)
  {
    CheckBrukerParameterFile(path);
    ProbeInChildProcess(io, path);
  }
  io->SetFileName(path);
  io->ReadImageInformation();
  CheckGeometry(io, path);
  CheckDataSize(io, path);
  // The MetaImage library's decompression runs on without end on some
  // streams that are cut short or damaged: such a file must not reach it.
  if (std::strcmp(io->GetNameOfClass(), "MetaImageIO") == 0)
    CheckDataComplete(path);
}

namespace
{
  /** How many bytes of pixels one byte of a file can hold at most, by how
   *  the data is stored; 0 when the data is elsewhere or its encoding is left
   *  to the IO. componentSize: bytes of one value. */
  long double BytesPerFileByte(bool nrrd, const std::string &header, const std::string &path, long double componentSize)
  {
    const std::string name = path.size() > 3 ? path.substr(path.size() - 3) : path;
    if (!nrrd)
      return name == ".gz" ? 1100 : name == "hdr" ? 0 : 1; // ".hdr": the data is in the ".img" file
    return vorn::NrrdBytesPerFileByte(header, componentSize);
  }

  void ThrowTooManyBytes(const std::string &path, long double bytes, long double fileSize)
  {
    vornThrow() << "Cannot read \"" << path << "\": its header describes " << static_cast<double>(bytes)
                << " bytes of pixels, more than its " << static_cast<double>(fileSize) << " bytes can hold";
  }
} // namespace

namespace
{
  /** Where the pixels of a file lie and how many bytes of them its header
   *  promises, as CheckDataComplete weighs them. */
  struct PromisedData
  {
    std::string file;                   // the file that holds the data: the header's own or its data file
    std::uint64_t offset = 0;           // where the data, or its compressed stream, begins in that file
    std::uint64_t streamLength = 0;     // bytes of the compressed stream; 0: up to the end of the file
    bool compressed = false;            // zlib or gzip, inflated before it is counted
    std::uint64_t skip = 0;             // bytes of the (inflated) data before the pixels
    std::uint64_t pixelBytes = 0;       // bytes of pixels the header promises
    std::vector<std::uint64_t> extents; // the grid's axes, fastest first (component axes left out)
    std::string header;                 // a NRRD's header lines, its fields read from them
  };

  constexpr std::size_t HeaderLimit = std::size_t(1) << 20;

  /** The product of the extents and the bytes per element, or false when it
   *  overflows what a file can hold. */
  bool PixelBytes(const std::vector<std::uint64_t> &sizes, long double elementBytes, std::uint64_t &bytes)
  {
    long double product = elementBytes;
    for (std::uint64_t size : sizes)
      product *= static_cast<long double>(size);
    if (!(product < 4.6e18L))
      return false;
    bytes = static_cast<std::uint64_t>(product);
    return true;
  }

  std::uint64_t FileSize(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
      vornThrow() << "Cannot read \"" << path << "\": it cannot be opened";
    return static_cast<std::uint64_t>(file.tellg());
  }

  /** The first bytes of the file, at most `count`. */
  std::string FileStart(const std::string &path, std::size_t count)
  {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(&bytes[0], static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    return bytes;
  }

  /** A whole number of the header text; false for anything else. */
  bool WholeNumber(const std::string &text, std::uint64_t &value)
  {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoull(text);
    return true;
  }

  bool WholeNumbers(const std::string &text, std::vector<std::uint64_t> &values)
  {
    std::istringstream words(text);
    std::string word;
    values.clear();
    while (words >> word)
    {
      std::uint64_t value = 0;
      if (!WholeNumber(word, value))
        return false;
      values.push_back(value);
    }
    return !values.empty();
  }

  /** A data file named in a header, beside the header unless its path is absolute. */
  std::string BesideHeader(const std::string &header, const std::string &name)
  {
    if (name.empty() || name[0] == '/')
      return name;
    const auto slash = header.rfind('/');
    return slash == std::string::npos ? name : header.substr(0, slash + 1) + name;
  }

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

  /** The promise of a NRRD that vorn::NrrdPromise knows; false for anything else. */
  bool NrrdPromise(const std::string &path, PromisedData &data)
  {
    vorn::NrrdPromisedData nrrd;
    if (!vorn::NrrdPromise(path, nrrd))
      return false;
    data.file = nrrd.file;
    data.offset = nrrd.offset;
    data.compressed = nrrd.compressed;
    data.pixelBytes = nrrd.pixelBytes;
    data.extents = nrrd.extents;
    data.header = nrrd.header;
    return true;
  }

  std::string WhereDataEnds(const PromisedData &data, std::uint64_t have);

  /** Returns when the data holds every pixel the header promises and, where
   *  it is compressed, its stream ended whole (`complete`) without `damage`;
   *  else refuses the file. `got`: bytes the data file holds after the data's
   *  offset, or bytes its stream inflated to. */
  void JudgeDataEnd(const std::string &path,
                    const PromisedData &data,
                    std::uint64_t got,
                    const std::string &damage,
                    bool complete)
  {
    const std::string file = data.file == path ? "" : " in its data file \"" + data.file + "\"";
    const std::uint64_t needed = data.skip + data.pixelBytes;
    std::string ending = "the file is cut short";
    if (data.compressed)
    {
      if (!damage.empty())
        vornThrow() << "Cannot read \"" << path << "\": its compressed image data" << file << " is damaged after "
                    << got << " bytes (" << damage << ")";
      if (complete)
        ending = "its compressed data ends there";
      else if (got >= needed)
        vornThrow() << "Cannot read \"" << path << "\": the file is cut short: its compressed image data" << file
                    << " ends before its check sum";
    }
    if (got >= needed)
      return;
    const std::uint64_t have = got > data.skip ? got - data.skip : 0;
    vornThrow() << "Cannot read \"" << path << "\": the image data" << file << " ends" << WhereDataEnds(data, have)
                << ", after " << have << " of the " << data.pixelBytes << " bytes of pixels its header promises ("
                << ending << ")";
  }
} // namespace

void vorn::ImageIOGeometryCheck::RefuseNrrdDataEnd(const std::string &path,
                                                   std::uint64_t got,
                                                   const std::string &damage,
                                                   DataEnding ending)
{
  PromisedData data;
  if (!NrrdPromise(path, data))
    vornThrow() << "Cannot read \"" << path << "\": its image data ends early";
  JudgeDataEnd(path, data, got, damage, ending == DataEnding::StreamEnds);
  // Every pixel there and the stream whole: a refusal was asked for all the same.
  vornThrow() << "Cannot read \"" << path << "\": its image data cannot be read";
}

namespace
{

  /** Bytes of one value of a MetaImage "ElementType", 0 for a type the IO decides on. */
  long double MetaTypeSize(const std::string &type)
  {
    static const std::pair<const char *, int> sizes[] = {
      {"MET_CHAR", 1}, {"MET_UCHAR", 1}, {"MET_SHORT", 2},     {"MET_USHORT", 2},     {"MET_INT", 4},
      {"MET_UINT", 4}, {"MET_LONG", 4},  {"MET_ULONG", 4},     {"MET_LONG_LONG", 8},  {"MET_ULONG_LONG", 8},
      {"MET_FLOAT", 4}, {"MET_DOUBLE", 8}};
    for (const auto &entry : sizes)
      if (type == entry.first)
        return entry.second;
    return 0;
  }

  /** Where the data of a binary MetaImage lies, in the file ("LOCAL") or in
   *  one data file, raw or compressed, and the header's fields; false for
   *  anything else. */
  bool MetaImageLayout(const std::string &path, PromisedData &data, std::map<std::string, std::string> &fields)
  {
    const std::string start = FileStart(path, HeaderLimit);
    if (start.compare(0, 10, "ObjectType") != 0 && start.compare(0, 5, "NDims") != 0)
      return false;
    std::size_t lineStart = 0;
    std::size_t dataStart = std::string::npos;
    while (lineStart < start.size())
    {
      std::size_t lineEnd = start.find('\n', lineStart);
      // The last line of a file cut short may lack its line end.
      if (lineEnd == std::string::npos && start.size() == HeaderLimit)
        return false;
      lineEnd = std::min(lineEnd, start.size());
      std::string line = start.substr(lineStart, lineEnd - lineStart);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      lineStart = std::min(lineEnd + 1, start.size());
      const auto equals = line.find('=');
      if (equals == std::string::npos)
        continue;
      auto trim = [](std::string text) {
        const auto first = text.find_first_not_of(" \t");
        const auto last = text.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
      };
      const std::string key = trim(line.substr(0, equals));
      fields[key] = trim(line.substr(equals + 1));
      if (key == "ElementDataFile")
      {
        dataStart = lineStart;
        break;
      }
    }
    if (dataStart == std::string::npos || (fields.count("BinaryData") && fields["BinaryData"] != "True"))
      return false;
    data.compressed = fields["CompressedData"] == "True";
    if (data.compressed && fields.count("CompressedDataSize") &&
        !WholeNumber(fields["CompressedDataSize"], data.streamLength))
      return false;
    const std::string &dataFile = fields["ElementDataFile"];
    // The MetaImage library reads a name it is not given, as LOCAL, from the file itself.
    if (dataFile == "LOCAL" || dataFile == "Local" || dataFile == "local" || dataFile.empty())
    {
      if (fields.count("HeaderSize"))
        return false;
      data.file = path;
      data.offset = dataStart;
    }
    else
    {
      // A list of files, a pattern, or a header size the IO finds itself ("-1").
      if (dataFile == "LIST" || dataFile.find_first_of(" \t%") != std::string::npos ||
          (fields.count("HeaderSize") && !WholeNumber(fields["HeaderSize"], data.offset)))
        return false;
      data.file = BesideHeader(path, dataFile);
    }
    return true;
  }

  /** The promise of a MetaImage that MetaImageLayout knows; false for anything else. */
  bool MetaImagePromise(const std::string &path, PromisedData &data)
  {
    std::map<std::string, std::string> fields;
    if (!MetaImageLayout(path, data, fields))
      return false;
    std::uint64_t channels = 1;
    const long double typeSize = MetaTypeSize(fields["ElementType"]);
    if (typeSize == 0 || !WholeNumbers(fields["DimSize"], data.extents) ||
        (fields.count("ElementNumberOfChannels") && !WholeNumber(fields["ElementNumberOfChannels"], channels)))
      return false;
    return PixelBytes(data.extents, typeSize * static_cast<long double>(channels), data.pixelBytes);
  }

  /** Refuses a MetaImage whose "NDims" is no count of 1 to 10: the MetaImage
   *  library reads its header on without end for a negative count. */
  void CheckMetaImageDimensions(const std::string &path)
  {
    PromisedData data;
    std::map<std::string, std::string> fields;
    MetaImageLayout(path, data, fields);
    const auto dims = fields.find("NDims");
    std::uint64_t count = 0;
    if (dims != fields.end() && (!WholeNumber(dims->second, count) || count < 1 || count > 10))
      vornThrow() << "Cannot read \"" << path << "\": its MetaImage header gives " << dims->second
                  << " dimensions (1 to 10 can be read)";
  }
} // namespace

void vorn::ImageIOGeometryCheck::CheckDataSize(const itk::ImageIOBase *io, const std::string &path)
{
  const std::string kind = io->GetNameOfClass();
  const bool nrrd = kind == "NrrdImageIO";
  long double bytes = io->GetComponentSize() * static_cast<long double>(io->GetNumberOfComponents());
  for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
    bytes *= io->GetDimensions(i);
  if (kind == "MetaImageIO")
  {
    // The extents as the IO read them: the header's text may hold any number.
    PromisedData data;
    std::map<std::string, std::string> fields;
    if (!MetaImageLayout(path, data, fields) || (data.file != path && !std::ifstream(data.file)))
      return;
    const std::uint64_t size = FileSize(data.file);
    long double available = size > data.offset ? static_cast<long double>(size - data.offset) : 0;
    if (data.compressed && data.streamLength > 0)
      available = std::min<long double>(available, static_cast<long double>(data.streamLength));
    if (bytes > available * (data.compressed ? 1100 : 1))
      ThrowTooManyBytes(path, bytes, available);
    return;
  }
  if (!nrrd && kind != "NiftiImageIO")
    return;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return;
  const long double fileSize = static_cast<long double>(file.tellg());
  const std::string header = nrrd ? NrrdHeader(file, fileSize) : "";
  const long double perFileByte = BytesPerFileByte(nrrd, header, path, io->GetComponentSize());
  if (perFileByte == 0)
    return;
  if (bytes > fileSize * perFileByte)
    ThrowTooManyBytes(path, bytes, fileSize);
}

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

void vorn::ImageIOGeometryCheck::CheckGeometry(const itk::ImageIOBase *io, const std::string &path)
{
  const unsigned int n = io->GetNumberOfDimensions();
  if (n == 0)
    vornThrow() << "Cannot read \"" << path << "\": its header gives no image dimensions";
  std::vector<long double> indexToWorld(n * n, 0);
  std::vector<long double> direction(n * n, 0);
  for (unsigned int j = 0; j < n; ++j)
  {
    const double spacing = io->GetSpacing(j);
    if (!(std::isfinite(spacing) && spacing > 0 && spacing <= LargestCoordinate))
      vornThrow() << "Cannot read \"" << path << "\": the spacing of axis " << j << " is " << spacing
                  << ", not a finite number > 0";
    const double origin = io->GetOrigin(j);
    if (!Usable(origin))
      vornThrow() << "Cannot read \"" << path << "\": the origin of axis " << j << " is " << origin
                  << ", not a finite number";
    const std::vector<double> axis = io->GetDirection(j);
    for (unsigned int i = 0; i < n; ++i)
    {
      const double value = i < axis.size() ? axis[i] : 0.0;
      if (!Usable(value))
        vornThrow() << "Cannot read \"" << path << "\": the direction of axis " << j << " holds " << value
                    << ", not a finite number";
      direction[i * n + j] = value;
      indexToWorld[i * n + j] = static_cast<long double>(value) * spacing;
    }
  }
  if (NormalizedDeterminant(direction, n) < SmallestNormalizedDeterminant)
    vornThrow() << "Cannot read \"" << path << "\": its direction matrix is degenerate (axes zero or parallel)";
  const long double det = Determinant(indexToWorld, n);
  if (!std::isnormal(static_cast<double>(det)))
    vornThrow() << "Cannot read \"" << path << "\": its index-to-world matrix (direction and spacing) has no "
                << "usable inverse (determinant " << static_cast<double>(det) << ")";
}

namespace
{
  /** How many values a parameter record's value text holds: struct groups
   *  "(...)" at the top level, or words, where "@n*(v)" stands for n of them. */
  long double CountValues(const std::string &text)
  {
    long double count = 0;
    int depth = 0;
    bool inString = false;
    std::string word;
    auto endWord = [&] {
      if (word.empty())
        return;
      if (word[0] == '@')
      {
        const long double n = std::strtold(word.c_str() + 1, nullptr);
        count += std::isfinite(n) && n > 0 ? n : 1;
      }
      else
        count += 1;
      word.clear();
    };
    for (const char c : text)
    {
      if (inString)
        inString = c != '>';
      else if (c == '<')
        inString = true;
      else if (c == '(' && word.empty())
      {
        if (depth++ == 0)
          count += 1;
        continue;
      }
      else if (c == '(' || c == ')')
      {
        if (!word.empty() && word[0] == '@')
          word += c; // "@n*(v)"
        else if (c == ')' && depth > 0)
          --depth;
        if (c == ')' && !word.empty() && word[0] == '@')
          endWord();
        continue;
      }
      if (depth > 0)
        continue;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        endWord();
      else
        word += c;
    }
    endWord();
    return count;
  }

  /** Records the scanner's 2dseq IO reads as numbers (it looks up the values
   *  of visu_pars and reco by these names). Its parser types an array by its
   *  first value: one that is no number makes the array text, and the IO then
   *  indexes an empty list of numbers. */
  bool NumericRecord(const std::string &record)
  {
    static const char *const names[] = {
      "##$VisuCoreFrameCount", "##$VisuCoreDim",         "##$VisuCoreSize",          "##$VisuCoreExtent",
      "##$VisuCoreFrameThickness", "##$VisuCoreDataSlope", "##$VisuCoreDataOffs",    "##$VisuCorePosition",
      "##$VisuCoreOrientation", "##$VisuFGOrderDescDim", "##$VisuCoreDataMin",       "##$VisuCoreDataMax",
      "##$VisuCoreTransposition", "##$RECO_size",        "##$RECO_fov",              "##$RECO_transposition",
      "##$RECO_map_slope",    "##$RECO_map_offset"};
    for (const char *name : names)
      if (record == name)
        return true;
    return false;
  }

  /** The first word of text that is not one finite number ("@n*(v)", the
   *  format's n repeats of v, counts by its v); "" when every word is one. */
  std::string FirstNonNumber(const std::string &text)
  {
    std::istringstream words(text);
    std::string word;
    while (words >> word)
    {
      std::string number = word;
      if (word[0] == '@')
      {
        const auto open = word.find("*(");
        if (open == std::string::npos || word.back() != ')')
          return word;
        number = word.substr(open + 2, word.size() - open - 3);
      }
      std::istringstream in(number);
      in.imbue(std::locale::classic());
      double value = 0;
      if (!(in >> value) || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return word;
    }
    return "";
  }

  /** The records of a parameter file by name: the count an array declares
   *  (-1 for no array) and its value text. */
  using ParameterRecords = std::map<std::string, std::pair<long double, std::string>>;

  /** The numbers of a record's text (all checked numeric before). */
  std::vector<long double> Numbers(const std::string &text)
  {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<long double> numbers;
    for (long double value; in >> value;)
      numbers.push_back(value);
    return numbers;
  }

  /** The frames of visu_pars must agree with each other and with the data
   *  file: the IO sizes its image by the frame groups but reads, scales and
   *  writes as many frames as the frame count says, with one slope and offset
   *  each. refuse(why) throws. */
  template <typename TRefuse>
  void CheckFrames(const ParameterRecords &records, const std::string &dataPath, TRefuse refuse)
  {
    const auto count = records.find("##$VisuCoreFrameCount");
    if (count == records.end())
      return;
    const std::vector<long double> given = Numbers(count->second.second);
    const long double frames = given.empty() ? 0 : given.front();
    if (given.size() != 1 || frames < 1 || frames != std::floor(frames))
      refuse("gives the frame count \"" + count->second.second + "\"");
    const std::string framesText = std::to_string(static_cast<unsigned long long>(std::min<long double>(frames, 1e18)));
    for (const char *perFrame : {"##$VisuCoreDataSlope", "##$VisuCoreDataOffs"})
    {
      const auto record = records.find(perFrame);
      if (record != records.end() && record->second.first >= 0 && record->second.first < frames)
        refuse("declares " + std::to_string(static_cast<double>(record->second.first)) + " values for " + perFrame +
               " but " + framesText + " frames");
    }
    // "( n, <name>, <>, a, b ) ...": n frames in each group.
    const auto groups = records.find("##$VisuFGOrderDesc");
    if (groups != records.end() && groups->second.first >= 0)
    {
      long double product = 1;
      const std::string &text = groups->second.second;
      for (std::size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1))
      {
        const std::vector<long double> first = Numbers(text.substr(at + 1, text.find(',', at) - at - 1));
        product *= first.empty() ? 0 : first.front();
      }
      if (product != frames)
        refuse("gives " + framesText + " frames in ##$VisuCoreFrameCount but " +
               std::to_string(static_cast<double>(product)) + " in the groups of ##$VisuFGOrderDesc");
    }
    // The data file holds every frame the IO will read.
    const auto size = records.find("##$VisuCoreSize");
    const auto type = records.find("##$VisuCoreWordType");
    if (size == records.end() || type == records.end())
      return;
    static const std::pair<const char *, int> wordSizes[] = {
      {"_8BIT_UNSGN_INT", 1}, {"_16BIT_SGN_INT", 2}, {"_32BIT_SGN_INT", 4}, {"_32BIT_FLOAT", 4}};
    long double bytes = frames;
    for (const auto &word : wordSizes)
      if (type->second.second.find(word.first) != std::string::npos)
        bytes *= word.second;
    for (const long double extent : Numbers(size->second.second))
      bytes *= extent;
    std::ifstream data(dataPath, std::ios::binary | std::ios::ate);
    const long double fileSize = data ? static_cast<long double>(data.tellg()) : 0;
    if (data && bytes > fileSize)
      refuse("describes " + std::to_string(static_cast<double>(bytes)) + " bytes of frames, more than the " +
             std::to_string(static_cast<double>(fileSize)) + " bytes of the data file");
  }

  /** The product of the sizes of "( n, m, ... )", or -1 where the text is no such list. */
  long double DeclaredSize(const std::string &text)
  {
    long double product = 1;
    std::size_t at = 0;
    bool any = false;
    while (at < text.size())
    {
      const char c = text[at];
      if (c == ' ' || c == ',' || c == '\t')
      {
        ++at;
        continue;
      }
      if (c < '0' || c > '9')
        return -1;
      char *end = nullptr;
      product *= std::strtold(text.c_str() + at, &end);
      at = static_cast<std::size_t>(end - text.c_str());
      any = true;
    }
    return any ? product : -1;
  }
} // namespace

void vorn::ImageIOGeometryCheck::CheckBrukerParameterFile(const std::string &path)
{
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  // The parameter files of the processed data and of its scan, as the IO may read them.
  for (const char *name : {"/visu_pars", "/reco", "/../../method", "/../../acqp"})
  {
    const std::string parameters = folder + name;
    std::ifstream file(parameters, std::ios::binary);
    if (!file)
      continue; // the IO names a missing file it needs itself
    auto refuse = [&](const std::string &why) {
      vornThrow() << "Cannot read \"" << path << "\": its parameter file \"" << parameters << "\" " << why;
    };
    std::string line;
    std::string record;        // the name of the record being read, for the messages
    long double declared = -1; // the values an array record declares
    std::string values;        // what follows its declaration
    std::string scalar;        // the value of a record that is no array
    int parentheses = 0;
    bool inString = false;
    bool ended = false;
    ParameterRecords records;
    auto endRecord = [&] {
      if (parentheses != 0 || inString)
        refuse("has a value whose brackets do not close: " + record);
      // Text arrays are sized in characters; the IO reads what they hold.
      const auto first = values.find_first_not_of(" \t\r\n");
      if (declared >= 0 && (first == std::string::npos || values[first] != '<') && CountValues(values) < declared)
        refuse("declares " + std::to_string(static_cast<double>(declared)) + " values for " + record + " but holds " +
               std::to_string(static_cast<double>(CountValues(values))));
      if (NumericRecord(record))
      {
        const std::string bad = FirstNonNumber(declared >= 0 ? values : scalar);
        if (!bad.empty())
          refuse("holds \"" + bad + "\" among the numbers of " + record + ", not a finite number");
      }
      if (!record.empty())
        records[record] = {declared, declared >= 0 ? values : scalar};
      declared = -1;
      values.clear();
      scalar.clear();
    };
    while (std::getline(file, line))
    {
      const bool recordLine = line.compare(0, 2, "##") == 0;
      if (recordLine || line.compare(0, 2, "$$") == 0)
      {
        endRecord();
        if (line.compare(0, 6, "##END=") == 0)
        {
          ended = true;
          break;
        }
        if (!recordLine)
          continue; // a comment
        const auto equals = line.find('=');
        record = line.substr(0, equals);
        scalar = equals == std::string::npos ? "" : line.substr(equals + 1);
        // "##$Name=( n, m )": an array; its values follow.
        const auto open = equals == std::string::npos ? std::string::npos : line.find_first_not_of(' ', equals + 1);
        if (open != std::string::npos && line[open] == '(')
        {
          const auto close = line.find(')', open);
          if (close == std::string::npos)
            refuse("has a value whose brackets do not close: " + record);
          declared = DeclaredSize(line.substr(open + 1, close - open - 1));
          values = line.substr(close + 1) + "\n";
          continue;
        }
      }
      else if (declared >= 0)
        values += line + "\n";
      for (const char c : line)
      {
        if (inString)
          inString = c != '>';
        else if (c == '<')
          inString = true;
        else if (c == '(')
          ++parentheses;
        else if (c == ')' && --parentheses < 0)
          refuse("has a value whose brackets do not close: " + record);
      }
    }
    if (!ended)
    {
      endRecord();
      refuse("ends without its \"##END=\" line");
    }
    if (std::strcmp(name, "/visu_pars") == 0)
      CheckFrames(records, path, refuse);
  }
}

void vorn::ImageIOGeometryCheck::ProbeInChildProcess(itk::ImageIOBase *io, const std::string &path)
{
  const pid_t child = fork();
  if (child < 0)
    return; // no probe possible: the read below runs unguarded, as it would anyway
  if (child == 0)
  {
    // The child reads the header and reports; it never returns into the caller's code.
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
      std::signal(s, SIG_DFL); // the parent's crash handlers are not for the probe
    int result = 0;
    try
    {
      io->SetFileName(path);
      io->ReadImageInformation();
    }
    catch (...)
    {
      result = 1;
    }
    _exit(result);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;)
  {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child)
      break;
    if (done < 0)
      return; // someone else reaped it: read as usual
    if (std::chrono::steady_clock::now() > deadline)
    {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      vornThrow() << "Cannot read \"" << path << "\": reading its header did not end (damaged parameter files?)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(status))
    vornThrow() << "Cannot read \"" << path << "\": its header or parameter files are damaged (reading them failed with signal "
                << WTERMSIG(status) << ")";
}

namespace
{
  /** How a compressed stream ended. */
  struct Inflated
  {
    std::uint64_t bytes = 0; // bytes it inflated to
    bool complete = false;   // it reached its end mark, its check sums right
    std::string damage;      // why the stream cannot be read, when it is damaged
  };

  /** Inflates the zlib or gzip stream (gzip members one after the other) of
   *  `length` bytes (0: to the end) from `offset` of the file, counting its
   *  bytes and keeping only the first `headSize` of them in `head`. */
  Inflated Inflate(const std::string &path,
                   std::uint64_t offset,
                   std::uint64_t length,
                   std::string *head = nullptr,
                   std::size_t headSize = 0)
  {
    vorn::InflateStream stream(path, offset, length);
    if (head != nullptr)
    {
      head->resize(headSize);
      head->resize(stream.Read(&(*head)[0], headSize));
    }
    Inflated result;
    result.complete = stream.ReadToEnd() == vorn::InflateStream::Status::Complete;
    result.bytes = stream.GetBytesOut();
    result.damage = stream.GetDamage();
    return result;
  }

  /** "in volume 4 of 10" (the slowest of at least four axes counted together),
   *  "in slice 12 of 40" or "in row 3 of 8" for the pixels that end after
   *  `have` of their bytes; "" for a line of pixels. */
  std::string WhereDataEnds(const PromisedData &data, std::uint64_t have)
  {
    const std::vector<std::uint64_t> &e = data.extents;
    const std::size_t n = e.size();
    if (n < 2 || data.pixelBytes == 0)
      return "";
    std::uint64_t count = 1;
    for (std::size_t i = std::min<std::size_t>(n, 3); i < n; ++i)
      count *= e[i];
    if (n == 3)
      count = e[2];
    else if (n == 2)
      count = e[1];
    const char *unit = n >= 4 ? "volume" : n == 3 ? "slice" : "row";
    const std::uint64_t per = std::max<std::uint64_t>(1, data.pixelBytes / std::max<std::uint64_t>(1, count));
    return std::string(" in ") + unit + " " + std::to_string(std::min(count, have / per + 1)) + " of " +
           std::to_string(count);
  }
} // namespace

void vorn::ImageIOGeometryCheck::CheckDataComplete(const std::string &path)
{
  PromisedData data;
  const std::string start = FileStart(path, 10);
  bool known = false;
  Inflated inflated;
  bool inflatedAlready = false;
  if (start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0x1f && static_cast<unsigned char>(start[1]) == 0x8b)
  {
    // A compressed NIfTI: its header is the start of the stream, counted in
    // the same pass.
    std::string header;
    inflated = Inflate(path, 0, 0, &header, 540);
    inflatedAlready = true;
    known = NiftiPromise(header, data);
    data.file = path;
    data.compressed = true;
  }
  else if (start.compare(0, 4, "NRRD") == 0)
    known = NrrdPromise(path, data);
  else if (start.compare(0, 10, "ObjectType") == 0 || start.compare(0, 5, "NDims") == 0)
    known = MetaImagePromise(path, data);
  else
  {
    known = NiftiPromise(FileStart(path, 540), data);
    data.file = path;
  }
  // A data file that is not there is the IO's to report.
  if (!known || (data.file != path && !std::ifstream(data.file)))
    return;

  std::uint64_t got = 0;
  if (data.compressed)
  {
    if (!inflatedAlready)
      inflated = Inflate(data.file, data.offset, data.streamLength);
    got = inflated.bytes;
  }
  else
  {
    const std::uint64_t size = FileSize(data.file);
    got = size > data.offset ? size - data.offset : 0;
  }
  JudgeDataEnd(path, data, got, inflated.damage, inflated.complete);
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

void vorn::ImageIOGeometryCheck::ReadComplete(const std::string &path, const std::function<void()> &read)
{
  std::future<void> check = std::async(std::launch::async, [path] { CheckDataComplete(path); });
  try
  {
    read();
  }
  catch (...)
  {
    // A file cut short is refused as such, not by what the read made of it.
    check.get();
    throw;
  }
  check.get();
}

void vorn::ImageIOGeometryCheck::ReadOnce(const itk::ImageIOBase *io,
                                          const std::string &path,
                                          const std::function<void()> &read)
{
  if (dynamic_cast<const OnePassNiftiImageIO *>(io) != nullptr)
    read();
  else if (dynamic_cast<const itk::NrrdImageIO *>(io) != nullptr)
    ReadVerifiedByIo(path, read);
  else
    ReadComplete(path, read);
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
