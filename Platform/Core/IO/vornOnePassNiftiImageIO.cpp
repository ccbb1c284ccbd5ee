#include "vornOnePassNiftiImageIO.h"

#include "vornException.h"
#include "vornFileExtension.h"
#include "vornImageIOGeometryCheck.h"
#include "vornMutedCerr.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"

#include <itkByteSwapper.h>
#include <itkImageIOFactory.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

  bool IsNifti2(const vorn::NiftiHeaderBytes &read) { return read.fields != nullptr && !read.fields->twoByteCodes; }

  /** The stored values of a NIfTI-2 file of a plain number type, converted
   *  to T and scaled by the header. */
  template <typename TStored, typename T>
  void ScaleStored(const char *stored, bool swap, double slope, double inter, std::size_t count, char *buffer)
  {
    T *out = reinterpret_cast<T *>(buffer);
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<T>(
        static_cast<double>(vorn::ReadField<TStored>(reinterpret_cast<const unsigned char *>(stored), i * sizeof(TStored), swap)) *
          slope +
        inter);
  }

  template <typename T>
  void ScaleStoredAs(itk::IOComponentEnum stored, const char *raw, bool swap, double slope, double inter, std::size_t count, char *buffer)
  {
    using C = itk::IOComponentEnum;
    switch (stored)
    {
      case C::UCHAR: ScaleStored<std::uint8_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::CHAR: ScaleStored<std::int8_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::SHORT: ScaleStored<std::int16_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::USHORT: ScaleStored<std::uint16_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::INT: ScaleStored<std::int32_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::UINT: ScaleStored<std::uint32_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::LONGLONG: ScaleStored<std::int64_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::ULONGLONG: ScaleStored<std::uint64_t, T>(raw, swap, slope, inter, count, buffer); break;
      case C::FLOAT: ScaleStored<float, T>(raw, swap, slope, inter, count, buffer); break;
      default: ScaleStored<double, T>(raw, swap, slope, inter, count, buffer); break;
    }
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

  /** Direction elements whose squares are no normal numbers (below about
   *  1e-154: no direction cosine of a real grid) held as 0, as the NIfTI grid
   *  holds them: the numerics library's decompositions of the image's grid
   *  (ITK inverts it for every image) fail on them and explain so on
   *  std::cerr. */
  void HoldSubnormalDirectionsAsZero(itk::ImageIOBase *io)
  {
    for (unsigned int c = 0; c < io->GetNumberOfDimensions(); ++c)
    {
      std::vector<double> axis = io->GetDirection(c);
      bool changed = false;
      for (double &value : axis)
        if (value != 0 && std::abs(value) < std::sqrt(std::numeric_limits<double>::min()))
        {
          value = 0;
          changed = true;
        }
      if (changed)
        io->SetDirection(c, axis);
    }
  }
} // namespace

bool vorn::OnePassNiftiImageIO::ReadPlainPixels(const itk::ImageIOBase *io,
                                                const std::string &path,
                                                char *buffer,
                                                std::size_t bytes)
{
  return NiftiSformGeometry::IsNifti(io) && ReadPlainPixels(io, path, ReadNiftiHeader(path), buffer, bytes);
}

bool vorn::OnePassNiftiImageIO::StoredAsPixels(const itk::ImageIOBase *io,
                                               const NiftiHeaderBytes &read,
                                               const NiftiLayout &layout)
{
  if (read.fields == nullptr || !layout.refusal.empty() || !layout.singleFile || layout.valueSize == 0)
    return false;
  const std::size_t components = io->GetNumberOfComponents();
  if (components == 1)
    return true;
  // Several components are taken as the fifth axis's plain values only for
  // a vector pixel; tensors (the IO reorders their triangle), RGB, complex
  // and the rest are left to the IO.
  const NiftiHeader header = read.Header();
  const long long dimensions = header.Dim(0);
  return io->GetPixelType() == itk::IOPixelEnum::VECTOR && IsScalarDatatype(layout.datatype) &&
         layout.intent != 1005 && dimensions >= 5 && header.Dim(5) == static_cast<long long>(components) &&
         (dimensions < 6 || header.Dim(6) <= 1) && (dimensions < 7 || header.Dim(7) <= 1);
}

bool vorn::OnePassNiftiImageIO::ReadPlainPixels(
  const itk::ImageIOBase *io, const std::string &path, const NiftiHeaderBytes &read, char *buffer, std::size_t bytes)
{
  if (read.fields == nullptr)
    return false;
  // Scaled values are ReadScaledPixels's.
  const NiftiLayout layout = ReadNiftiLayout(read);
  if (!StoredAsPixels(io, read, layout) || layout.scaled || layout.pixelBytes != bytes)
    return false;
  ReadStored(path, read, layout.voxOffset, io->GetComponentSize(), io->GetNumberOfComponents(), read.swap, buffer, bytes);
  return true;
}

void vorn::OnePassNiftiImageIO::ReadStored(const std::string &path,
                                           const NiftiHeaderBytes &read,
                                           std::uint64_t voxOffset,
                                           std::size_t size,
                                           std::size_t components,
                                           bool swap,
                                           char *buffer,
                                           std::size_t bytes)
{
  NiftiPixelStream stream(path, voxOffset, read);
  if (components == 1)
    stream.Read(buffer, bytes);
  else
    ScatterComponents(stream, buffer, bytes, size, components);
  stream.Finish();
  if (swap && size > 1)
    for (std::size_t i = 0; i + size <= bytes; i += size)
      std::reverse(buffer + i, buffer + i + size);
}

bool vorn::OnePassNiftiImageIO::ReadScaledPixels(const std::string &path,
                                                 const NiftiHeaderBytes &read,
                                                 char *buffer,
                                                 std::size_t bytes)
{
  const itk::IOComponentEnum type = GetComponentType();
  if (read.fields == nullptr || (type != itk::IOComponentEnum::FLOAT && type != itk::IOComponentEnum::DOUBLE))
    return false;
  const NiftiLayout layout = ReadNiftiLayout(read);
  const itk::IOComponentEnum stored = StoredComponentType(layout.datatype);
  const std::size_t count = bytes / GetComponentSize();
  // Only what ReadImageInformation took over from ITK's IO: the whole image
  // of a single file whose values the header scales.
  if (!layout.scaled || !StoredAsPixels(this, read, layout) || stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE ||
      layout.pixelBytes != count * layout.valueSize)
    return false;
  std::vector<char> raw(static_cast<std::size_t>(layout.pixelBytes));
  ReadStored(path, read, layout.voxOffset, layout.valueSize, GetNumberOfComponents(), read.swap, raw.data(), raw.size());
  if (type == itk::IOComponentEnum::DOUBLE)
    ScaleStoredAs<double>(stored, raw.data(), false, layout.slope, layout.inter, count, buffer);
  else
    ScaleStoredAs<float>(stored, raw.data(), false, layout.slope, layout.inter, count, buffer);
  return true;
}

vorn::OnePassNiftiImageIO::~OnePassNiftiImageIO() = default;

void vorn::OnePassNiftiImageIO::SetHeaderRecord(const NiftiHeaderBytes &read)
{
  m_Record = std::make_shared<const NiftiHeaderBytes>(read);
  m_RecordFile = GetFileName();
}

vorn::NiftiHeaderBytes vorn::OnePassNiftiImageIO::HeaderRecord() const
{
  // A record of another file, or of the file as it was before it changed,
  // is read again (the pixel stream refuses a file that changed under the
  // caller's record).
  if (m_Record && m_RecordFile == GetFileName() &&
      IOCheck::FileIdentity::OfPath(m_RecordFile).Same(m_Record->identity))
    return *m_Record;
  return ReadNiftiHeader(GetFileName());
}

bool vorn::OnePassNiftiImageIO::CanReadFile(const std::string &path, const NiftiHeaderBytes &read)
{
  // As ITK's NIfTI library decides it: a file whose header holds the NIfTI-1
  // magic is one, whatever else it holds, when the name is one the library
  // takes as it stands; a NIfTI-2 header as CanReadFile(path) decides it.
  const bool singleName = path.size() > 4 && (path.compare(path.size() - 4, 4, ".nii") == 0 ||
                                              (path.size() > 7 && path.compare(path.size() - 7, 7, ".nii.gz") == 0));
  if (read.opened && singleName && read.fields != nullptr)
    return true;
  return CanReadFile(path.c_str());
}

bool vorn::OnePassNiftiImageIO::CanReadFile(const char *path)
{
  if (Superclass::CanReadFile(path))
    return true;
  const std::string name = path == nullptr ? "" : path;
  if (!HasFileExtension(name, ".nii") && !HasFileExtension(name, ".nii.gz"))
    return false;
  return IsNifti2(ReadNiftiHeader(name));
}

void vorn::OnePassNiftiImageIO::ReadNifti2Information(const NiftiHeaderBytes &read)
{
  const std::string path = GetFileName();
  // The grid is made here from the header's numbers: none that is not
  // finite may reach it, whoever calls (ITK inverts the grid's matrix).
  ImageIOGeometryCheck::CheckNiftiHeader(path, read);
  const NiftiLayout layout = ReadNiftiLayout(read);
  if (!layout.refusal.empty())
    vornThrow() << "Cannot read \"" << path << "\": " << layout.refusal;
  if (!layout.singleFile)
    vornThrow() << "Cannot read \"" << path << "\": its NIfTI-2 header keeps its pixels in another file (\"ni2\"), "
                << "which is not read; a single-file NIfTI-2 (\"n+2\") is";
  const itk::IOComponentEnum stored = StoredComponentType(layout.datatype);
  if (stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
    vornThrow() << "Cannot read \"" << path << "\": its NIfTI-2 header gives datatype " << layout.datatype
                << " (RGB, complex or the like), which is not read of NIfTI-2 files";
  const std::size_t axes = layout.extents.size();
  std::size_t components = 1;
  if (axes >= 5)
  {
    for (std::size_t i = 5; i < axes; ++i)
      if (layout.extents[i] > 1)
        vornThrow() << "Cannot read \"" << path << "\": its NIfTI-2 header gives dim[" << i + 1 << "] = "
                    << layout.extents[i] << "; images of at most five axes are read";
    components = layout.extents[4];
    if (components > 1 && layout.intent == 1005)
      vornThrow() << "Cannot read \"" << path << "\": it is a NIfTI-2 file of symmetric matrices (intent 1005), "
                  << "which is not read; save it as NIfTI-1";
  }
  // The fifth axis holds the components; a fourth axis of extent 1 before it
  // is dropped, as ITK's IO drops it.
  unsigned int dimensions = static_cast<unsigned int>(std::min<std::size_t>(axes, 4));
  if (axes >= 5 && layout.extents[3] == 1)
    dimensions = 3;
  const NiftiSformGeometry::Grid grid = NiftiSformGeometry::HeaderGrid(read);
  const NiftiHeader header = read.Header();
  SetNumberOfDimensions(dimensions);
  for (unsigned int i = 0; i < dimensions; ++i)
  {
    SetDimensions(i, static_cast<itk::SizeValueType>(layout.extents[i]));
    std::vector<double> axis(dimensions, 0.0);
    if (i < 3)
    {
      SetSpacing(i, grid.spacing[i]);
      SetOrigin(i, grid.origin[i]);
      for (unsigned int r = 0; r < dimensions && r < 3; ++r)
        axis[r] = grid.direction[r][i];
    }
    else
    {
      const double spacing = header.Value(read.fields->pixdim, i + 1);
      SetSpacing(i, spacing > 0 && std::isfinite(spacing) ? spacing : 1.0);
      SetOrigin(i, 0.0);
      axis[i] = 1.0;
    }
    SetDirection(i, axis);
  }
  SetNumberOfComponents(static_cast<unsigned int>(components));
  SetPixelType(components > 1 ? itk::IOPixelEnum::VECTOR : itk::IOPixelEnum::SCALAR);
  SetComponentType(!layout.scaled || stored == itk::IOComponentEnum::DOUBLE ? stored : itk::IOComponentEnum::FLOAT);
  SetRescaleSlope(layout.slope);
  SetRescaleIntercept(layout.inter);
  SetByteOrder(read.swap == (itk::ByteSwapper<int>::SystemIsBigEndian())
                 ? itk::IOByteOrderEnum::LittleEndian
                 : itk::IOByteOrderEnum::BigEndian);
  // Sheared sform without qform: placed as every NIfTI IO of the process
  // places it.
  NiftiSformGeometry::Grid sheared;
  if (dimensions >= 3 && NiftiSformGeometry::PlaceShearedSform(path, read, sheared))
    for (unsigned int c = 0; c < 3; ++c)
    {
      SetSpacing(c, sheared.spacing[c]);
      SetOrigin(c, sheared.origin[c]);
      std::vector<double> axis(dimensions, 0.0);
      for (unsigned int r = 0; r < 3; ++r)
        axis[r] = sheared.direction[r][c];
      SetDirection(c, axis);
    }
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
  // The header record, read once for ITK's IO and the rules below (or given
  // by the caller, who read it for its own checks).
  const NiftiHeaderBytes read = HeaderRecord();
  if (IsNifti2(read))
  {
    ReadNifti2Information(read);
    HoldSubnormalDirectionsAsZero(this);
    return;
  }
  NiftiSformGeometry::ReadImageInformationPlacingShear(this, read, [this] {
    // ITK's IO decomposes the sform with the numerics library, which explains
    // on std::cerr where it fails (a float sform holding subnormal values):
    // the grid is placed from the header below whatever ITK made of it, and
    // what is wrong with the file is said by the refusal, in one line.
    const MutedCerr muted;
    Superclass::ReadImageInformation();
  });
  HoldSubnormalDirectionsAsZero(this);
  // The values scaled as the header says (NiftiLayout): a scl_slope of 0 or
  // not finite means they are stored unscaled, whatever scl_inter holds, as
  // nibabel reads them; ITK's IO would add scl_inter to them (and hand them
  // out as float).
  if (read.fields == nullptr)
    return;
  const NiftiLayout layout = ReadNiftiLayout(read);
  const itk::IOComponentEnum stored = StoredComponentType(layout.datatype);
  if (!layout.refusal.empty() || stored == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
    return;
  if (layout.scaled)
  {
    // Every scl_slope the layout applies, however small: ITK's IO drops one
    // below double's epsilon (1e-30 and the like) and hands the stored values
    // out as they are. ReadScaledPixels applies it, as nibabel does.
    if (GetPixelType() != itk::IOPixelEnum::SCALAR && GetPixelType() != itk::IOPixelEnum::VECTOR)
      return;
    SetComponentType(stored == itk::IOComponentEnum::DOUBLE ? stored : itk::IOComponentEnum::FLOAT);
    SetRescaleSlope(layout.slope);
    SetRescaleIntercept(layout.inter);
    return;
  }
  SetRescaleSlope(1);
  SetRescaleIntercept(0);
  SetComponentType(stored);
}

void vorn::OnePassNiftiImageIO::Read(void *buffer)
{
  const std::string path = GetFileName();
  const std::size_t bytes =
    static_cast<std::size_t>(GetIORegion().GetNumberOfPixels()) * GetComponentSize() * GetNumberOfComponents();
  // The header record, read once for both ways of reading the pixels; the
  // caller's, where it gave one, whose file must still be there unchanged.
  NiftiHeaderBytes read;
  if (m_Record && m_RecordFile == path)
  {
    IOCheck::RequireUnchanged(path, m_Record->identity);
    read = *m_Record;
  }
  else
    read = ReadNiftiHeader(path);
  if (ReadPlainPixels(this, path, read, static_cast<char *>(buffer), bytes) ||
      ReadScaledPixels(path, read, static_cast<char *>(buffer), bytes))
    return;
  if (IsNifti2(read))
    vornThrow() << "Cannot read \"" << path << "\": only whole NIfTI-2 images are read, not a region of one";
  ImageIOGeometryCheck::ReadComplete(path, [&] { Superclass::Read(buffer); });
}
