/*
 * Turns a damaged image file into an exception that names it, before its grid or pixels are used.
 * Reading the header runs in a fixed order: checks on the header's own fields, then the IO's
 * parse, then tests of the spacing, origin, direction and described byte count the IO reports.
 * Reading the pixels is a separate step, which ReadOnce pairs with a completeness check suited to
 * the IO. CheckDataComplete and the Refuse functions share JudgeDataEnd, so a short file gets the
 * same message whichever reader finds it. No state is kept between calls; a header record read
 * once is handed from check to check.
 */
#include "vornImageIOGeometryCheck.h"

#include "vornCheckedMetaImageIO.h"
#include "vornException.h"
#include "vornImageIOCheckSupport.h"
#include "vornInflateStream.h"
#include "vornMetaImageHeaderCheck.h"
#include "vornMutedStdout.h"
#include "vornNiftiHeader.h"
#include "vornNiftiHeaderCheck.h"
#include "vornNrrdHeaderCheck.h"
#include "vornOnePassNiftiImageIO.h"
#include "vornReadField.h"

#include <itkImageIOBase.h>
#include <itkMetaImageIO.h>
#include <itkNrrdImageIO.h>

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

namespace
{
  using vorn::IOCheck::BesideHeader;
  using vorn::IOCheck::Determinant;
  using vorn::IOCheck::FileSize;
  using vorn::IOCheck::FileStart;
  using vorn::IOCheck::HeaderLimit;
  using vorn::IOCheck::Inflate;
  using vorn::IOCheck::Inflated;
  using vorn::IOCheck::LargestCoordinate;
  using vorn::IOCheck::MetaImagePromise;
  using vorn::IOCheck::NiftiPromise;
  using vorn::IOCheck::NormalizedDeterminant;
  using vorn::IOCheck::PixelBytes;
  using vorn::IOCheck::PromisedData;
  using vorn::IOCheck::SmallestNormalizedDeterminant;
  using vorn::IOCheck::Usable;
  using vorn::IOCheck::WhereDataEnds;
  using vorn::IOCheck::WholeNumber;
  using vorn::IOCheck::WholeNumbers;
  using vorn::MutedStderr;
} // namespace

void vorn::ImageIOGeometryCheck::ReadImageInformation(itk::ImageIOBase *io,
                                                      const std::string &path,
                                                      const NiftiHeaderBytes &read)
{
  // Has to come before the IO parses the file: a matrix with NaN in it would abort the process
  // inside io->ReadImageInformation(), where no catch can help.
  CheckNiftiHeader(path, read);
  io->SetFileName(path);
  // Other NIfTI IOs fail this cast and read the header from the file themselves.
  if (auto *nifti = dynamic_cast<OnePassNiftiImageIO *>(io))
    nifti->SetHeaderRecord(read);
  {
    // The NIfTI IO and the numerics library it orients the grid with warn on
    // std::cerr (an Analyze header, a matrix they cannot decompose); what is
    // wrong with the file is said by the refusal, in one line.
    const MutedStderr muted;
    io->ReadImageInformation();
  }
  // Outside the muted block, so std::cerr is back to normal before the remaining checks run.
  CheckGeometry(io, path);
  IOCheck::CheckNiftiDataSize(path, read);
}

void vorn::ImageIOGeometryCheck::ReadImageInformation(itk::ImageIOBase *io,
                                                      const std::string &path,
                                                      const NrrdHeaderFields &header)
{
  CheckNrrdHeader(path, header);
  io->SetFileName(path);
  RunNrrdLibrary(path, [io] { io->ReadImageInformation(); });
  CheckGeometry(io, path);
  // Needs the spacing and directions the IO has just set, since it compares them with the header
  // text; it cannot move ahead of the read.
  CheckNrrdDirections(io, path, header);
  CheckNrrdDataSize(io, path, header);
}

// Picks the route by the IO's type. NIfTI and NRRD files have their header record read here and go
// on to the overload that takes it. What reaches the end of the function gets only the checks on
// what the IO reports, after the read. A plain itk::MetaImageIO is among these; only
// CheckedMetaImageIO leaves early.
void vorn::ImageIOGeometryCheck::ReadImageInformation(itk::ImageIOBase *io, const std::string &path)
{
  // One header record for every check of the file and the IO's own reading.
  if (std::strcmp(io->GetNameOfClass(), "NiftiImageIO") == 0)
    return ReadImageInformation(io, path, ReadNiftiHeader(path));
  if (std::strcmp(io->GetNameOfClass(), "NrrdImageIO") == 0)
    return ReadImageInformation(io, path, NrrdHeaderFields::Read(path));
  if (dynamic_cast<CheckedMetaImageIO *>(io) != nullptr)
  {
    io->SetFileName(path);
    return io->ReadImageInformation();
  }
  if (std::strcmp(io->GetNameOfClass(), "Bruker2dseqImageIO") == 0)
  {
    // The text check comes first, as it needs no child process. After the probe the header is read
    // once more in this process by the common code below, because what the child read stays in the
    // child.
    CheckBrukerParameterFile(path);
    ProbeInChildProcess(io, path);
  }
  io->SetFileName(path);
  io->ReadImageInformation();
  CheckGeometry(io, path);
  CheckDataSize(io, path);
}

namespace
{
  /** The bytes of pixels io describes. */
  long double DescribedBytes(const itk::ImageIOBase *io)
  {
    // Floating point, because extents taken from a damaged header can multiply past 64 bits and an
    // integer product would wrap to a small, plausible count. Example: 2-byte components, 3 per
    // pixel, 4 x 5 pixels give 2 * 3 * 4 * 5 = 120 bytes.
    long double bytes = io->GetComponentSize() * static_cast<long double>(io->GetNumberOfComponents());
    for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
      bytes *= io->GetDimensions(i);
    return bytes;
  }

  /** `file`: the data file that cannot hold them, where it is not the header's own. */
  void ThrowTooManyBytes(const std::string &path, long double bytes, long double fileSize, const std::string &file = "")
  {
    vornThrow() << "Cannot read \"" << path << "\": its header describes " << static_cast<double>(bytes)
                << " bytes of pixels" << (file.empty() || file == path ? "" : " in its data file \"" + file + "\"")
                << ", more than its " << static_cast<double>(fileSize) << " bytes can hold";
  }
} // namespace

namespace
{
  /** The promise of a NRRD that vorn::NrrdPromise knows, as the completeness check weighs it; false for anything else. */
  bool GridNrrdPromise(const std::string &path, PromisedData &data)
  {
    vorn::NrrdPromisedData nrrd;
    // On false, data is left as the caller passed it.
    if (!vorn::NrrdPromise(path, nrrd))
      return false;
    data = nrrd;
    return true;
  }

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
    // got counts from the data's offset or the stream's start, so the skipped bytes in front of
    // the pixels belong to what is needed. Example: skip 352 and pixelBytes 1000 need 1352; with
    // got 852 the message says 500 of the 1000 bytes.
    const std::uint64_t needed = data.skip + data.pixelBytes;
    std::string ending = "the file is cut short";
    if (data.compressed)
    {
      // Damage refuses the file even when enough bytes came out, since a failed check sum means
      // that those bytes may be wrong. For raw data both damage and complete are ignored.
      if (!damage.empty())
        vornThrow() << "Cannot read \"" << path << "\": its compressed image data" << file << " is damaged after "
                    << got << " bytes (" << damage << ")";
      // A whole stream with too few bytes is reported below as ending there. An unfinished one is
      // refused here if every pixel came out, and otherwise reported below as cut short.
      if (complete)
        ending = "its compressed data ends there";
      else if (got >= needed)
        vornThrow() << "Cannot read \"" << path << "\": the file is cut short: its compressed image data" << file
                    << " ends before its check sum";
    }
    if (got >= needed)
      return;
    // Data that ends inside the skipped part counts as 0 bytes of pixels; a bare subtraction of
    // unsigned values would wrap.
    const std::uint64_t have = got > data.skip ? got - data.skip : 0;
    vornThrow() << "Cannot read \"" << path << "\": the image data" << file << " ends" << WhereDataEnds(data, have)
                << ", after " << have << " of the " << data.pixelBytes << " bytes of pixels its header promises ("
                << ending << ")";
  }
} // namespace

void vorn::ImageIOGeometryCheck::RefuseDataEnd(const std::string &path,
                                               const PromisedData &data,
                                               std::uint64_t got,
                                               const std::string &damage,
                                               DataEnding ending)
{
  // CutShort and BeforeCheckSum both pass complete as false; JudgeDataEnd tells them apart by
  // whether got reaches the needed count. It may also return, which this noreturn function must
  // not do, hence the throw after it.
  JudgeDataEnd(path, data, got, damage, ending == DataEnding::StreamEnds);
  // Every pixel there and the stream whole: a refusal was asked for all the same.
  vornThrow() << "Cannot read \"" << path << "\": its image data cannot be read";
}

void vorn::ImageIOGeometryCheck::RefuseNrrdDataEnd(const std::string &path,
                                                   std::uint64_t got,
                                                   const std::string &damage,
                                                   DataEnding ending)
{
  // The promise is read again from the file at path, as the caller passes only the byte count.
  // Without a known promise there is nothing to weigh that count against, so the refusal stays
  // general.
  PromisedData data;
  if (!GridNrrdPromise(path, data))
    vornThrow() << "Cannot read \"" << path << "\": its image data ends early";
  RefuseDataEnd(path, data, got, damage, ending);
}

void vorn::ImageIOGeometryCheck::CheckDataSize(const itk::ImageIOBase *io, const std::string &path)
{
  const std::string kind = io->GetNameOfClass();
  if (kind == "NiftiImageIO")
    return vorn::IOCheck::CheckNiftiDataSize(path);
  if (kind == "NrrdImageIO")
    return CheckNrrdDataSize(io, path, NrrdHeaderFields::Read(path));
  if (dynamic_cast<const itk::MetaImageIO *>(io) == nullptr)
    return;
  // The extents as the IO read them: the header's text may hold any number.
  // Each data file holds its share.
  const IOCheck::MetaImageData data = IOCheck::ReadMetaImageData(path);
  // Text has no fixed width per number, so the count of numbers is passed instead of bytes: 120
  // bytes of 2-byte components are 60 numbers. The max keeps a component size of 0 from dividing
  // by zero.
  if (data.text)
    return IOCheck::CheckMetaImageTextSize(path, data,
                                           DescribedBytes(io) / std::max<std::size_t>(1, io->GetComponentSize()));
  const long double bytes = DescribedBytes(io) / static_cast<long double>(data.files.size());
  for (const std::string &file : data.files)
  {
    const std::uint64_t size = FileSize(file);
    // With atEnd the offset is not used and the whole file counts as available, which can only
    // make the limit looser.
    const std::uint64_t offset = data.atEnd ? 0 : data.offset;
    long double available = size > offset ? static_cast<long double>(size - offset) : 0;
    // A streamLength of 0 sets no limit; the stream may then run to the end of the file.
    if (data.compressed && data.streamLength > 0)
      available = std::min<long double>(available, static_cast<long double>(data.streamLength));
    // Deflate cannot expand beyond about 1032 to 1, so a factor of 1100 refuses no genuine file:
    // 1000 compressed bytes may describe up to 1,100,000 bytes of pixels.
    if (bytes > available * (data.compressed ? 1100 : 1))
      ThrowTooManyBytes(path, bytes, available, file);
  }
}

void vorn::ImageIOGeometryCheck::CheckNrrdDataSize(const itk::ImageIOBase *io,
                                                   const std::string &path,
                                                   const NrrdHeaderFields &header)
{
  if (!header.IsNrrd() || !header.Identity().known)
    return;
  const long double perFileByte = NrrdBytesPerFileByte(header, io->GetComponentSize());
  // A factor of 0 means that no limit is applied, not that the file can hold nothing.
  if (perFileByte == 0)
    return;
  const long double bytes = DescribedBytes(io);
  // The size comes from the header record, not from a new look at the disk. It includes the
  // header's own bytes, so the limit is slightly generous.
  const long double fileSize = static_cast<long double>(header.Identity().size);
  if (bytes > fileSize * perFileByte)
    ThrowTooManyBytes(path, bytes, fileSize);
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
    // The upper limit also refuses spacing that is finite but larger than LargestCoordinate.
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
      // Components missing from a short direction vector count as 0. If that leaves an axis all
      // zero, the matrix is refused below as degenerate.
      const double value = i < axis.size() ? axis[i] : 0.0;
      if (!Usable(value))
        vornThrow() << "Cannot read \"" << path << "\": the direction of axis " << j << " holds " << value
                    << ", not a finite number";
      // Axis j fills column j: with n = 3, component 1 of axis 2 lands at 1 * 3 + 2 = 5.
      direction[i * n + j] = value;
      indexToWorld[i * n + j] = static_cast<long double>(value) * spacing;
    }
  }
  // Judged without the spacing, so that very small voxels are not mistaken for parallel axes.
  if (NormalizedDeterminant(direction, n) < SmallestNormalizedDeterminant)
    vornThrow() << "Cannot read \"" << path << "\": its direction matrix is degenerate (axes zero or parallel)";
  const long double det = Determinant(indexToWorld, n);
  // Tested as a double, where a tiny determinant can vanish: spacing 1e-110 on three orthogonal
  // axes gives 1e-330, which becomes 0 and is refused. isnormal also rejects subnormal values,
  // infinity and NaN.
  if (!std::isnormal(static_cast<double>(det)))
    vornThrow() << "Cannot read \"" << path << "\": its index-to-world matrix (direction and spacing) has no "
                << "usable inverse (determinant " << static_cast<double>(det) << ")";
}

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
    // 540 bytes are a whole NIfTI-2 header and more than the 348 of NIfTI-1, so either kind can be
    // recognised from them.
    inflated = Inflate(path, 0, 0, &header, 540);
    inflatedAlready = true;
    known = NiftiPromise(header, data);
    data.file = path;
    data.compressed = true;
  }
  else if (start.compare(0, 4, "NRRD") == 0)
    known = GridNrrdPromise(path, data);
  else if (start.compare(0, 10, "ObjectType") == 0 || start.compare(0, 5, "NDims") == 0)
    known = MetaImagePromise(path, data);
  else
  {
    // Tried last, because the other formats are told by their first bytes and everything else is
    // offered to the NIfTI parser, which may decline it.
    known = NiftiPromise(FileStart(path, 540), data);
    data.file = path;
  }
  // A data file that is not there is the IO's to report.
  if (!known || (data.file != path && !std::ifstream(data.file)))
    return;

  std::uint64_t got = 0;
  if (data.compressed)
  {
    // Reached by compressed NRRD and MetaImage data, whose stream starts at an offset in a file
    // known only from the header. A gzip NIfTI was already counted above.
    if (!inflatedAlready)
      inflated = Inflate(data.file, data.offset, data.streamLength);
    got = inflated.bytes;
  }
  else
  {
    const std::uint64_t size = FileSize(data.file);
    got = size > data.offset ? size - data.offset : 0;
  }
  // For raw data inflated is still as constructed; JudgeDataEnd does not look at its fields then.
  JudgeDataEnd(path, data, got, inflated.damage, inflated.complete);
}

void vorn::ImageIOGeometryCheck::ReadComplete(const std::string &path, const std::function<void()> &read)
{
  // The lambda holds its own copy of path. If read throws, the check is still waited for, so no
  // thread outlives this call.
  std::future<void> check = std::async(std::launch::async, [path] { CheckDataComplete(path); });
  try
  {
    read();
  }
  catch (...)
  {
    // A file cut short is refused as such, not by what the read made of it.
    check.get();
    // Reached only when the check found the file complete; otherwise check.get() has thrown and
    // its refusal replaces the read's exception.
    throw;
  }
  // Rethrows the check's refusal although read succeeded, so the caller must not use the pixels
  // until this function has returned.
  check.get();
}

void vorn::ImageIOGeometryCheck::ReadOnce(const itk::ImageIOBase *io,
                                          const std::string &path,
                                          const std::function<void()> &read)
{
  // The casts also match derived classes. A null io fails all of them and takes the last branch,
  // where the check runs beside the read.
  if (dynamic_cast<const OnePassNiftiImageIO *>(io) != nullptr || dynamic_cast<const CheckedMetaImageIO *>(io) != nullptr)
    read();
  else if (dynamic_cast<const itk::NrrdImageIO *>(io) != nullptr)
    ReadVerifiedByIo(path, read);
  else
    ReadComplete(path, read);
}
