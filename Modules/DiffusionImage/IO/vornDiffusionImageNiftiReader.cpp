#include "vornDiffusionImageNiftiReader.h"

#include "vornBValueMapProperty.h"
#include "vornBrukerMethodFile.h"
#include "vornCompanionLibrary.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiVtkRoute.h"
#include "vornDiffusionImageReaderErrors.h"
#include "vornDiffusionImageShortConversion.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"
#include "vornReadField.h"
#include "vornGrabItkImageMemory.h"
#include "vornIOUtil.h"
#include "vornImageIOGeometryCheck.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornMutedStdout.h"
#include "vornNiftiHeader.h"
#include "vornNiftiSformGeometry.h"
#include "vornOnePassNiftiImageIO.h"

#include <itkBruker2dseqImageIO.h>
#include <itkImageFileReader.h>
#include <itkMultiThreaderBase.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itk_zlib.h>
#include <itksys/SystemTools.hxx>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <iomanip>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>
#include <vector>

namespace
{

  using VectorImageType = itk::VectorImage<short, 3>;

  /** A vector image, not yet allocated, on the grid of the 4-D image's first
   *  three axes, one component per volume. */
  VectorImageType::Pointer VectorImageOnGrid(const itk::ImageBase<4> *image4d, bool identityDirection)
  {
    const auto region4d = image4d->GetLargestPossibleRegion();
    auto result = VectorImageType::New();
    VectorImageType::SpacingType spacing;
    VectorImageType::PointType origin;
    VectorImageType::DirectionType direction;
    VectorImageType::RegionType region;
    for (unsigned int i = 0; i < 3; ++i)
    {
      spacing[i] = image4d->GetSpacing()[i];
      origin[i] = image4d->GetOrigin()[i];
      for (unsigned int j = 0; j < 3; ++j)
        direction[i][j] = identityDirection ? (i == j ? 1.0 : 0.0) : image4d->GetDirection()[i][j];
      region.SetIndex(i, region4d.GetIndex(i));
      region.SetSize(i, region4d.GetSize(i));
    }
    const unsigned int volumes = static_cast<unsigned int>(region4d.GetSize(3));
    result->SetSpacing(spacing);
    result->SetOrigin(origin);
    result->SetDirection(direction);
    result->SetRegions(region);
    result->SetNumberOfComponentsPerPixel(volumes);
    return result;
  }

  /** The 4-D image (x, y, z, volume) as a vector image, one copy, each value
   *  converted to short (scaled when the values do not fit as they stand). */
  template <typename TPixel>
  VectorImageType::Pointer ToVectorImage(itk::Image<TPixel, 4> *image4d,
                                         bool identityDirection,
                                         vorn::DiffusionImageShortConversion::Report &report)
  {
    VectorImageType::Pointer result = VectorImageOnGrid(image4d, identityDirection);
    const unsigned int volumes = result->GetNumberOfComponentsPerPixel();
    result->Allocate();

    const std::size_t voxels = result->GetLargestPossibleRegion().GetNumberOfPixels();
    const TPixel *in = image4d->GetBufferPointer();
    short *out = result->GetBufferPointer();
    if constexpr (std::is_same<TPixel, double>::value)
      report.scale = vorn::DiffusionImageShortConversion::ScaleFor(
        vorn::DiffusionImageShortConversion::Survey(in, voxels * volumes));
    // The 4-D buffer runs x fastest, then y, z and the volume.
    for (unsigned int k = 0; k < volumes; ++k)
      for (std::size_t v = 0; v < voxels; ++v)
        out[v * volumes + k] =
          vorn::DiffusionImageShortConversion::Convert(static_cast<double>(in[k * voxels + v]), report);
    return result;
  }

  /** Bytes of one value of the plain numeric NIfTI datatypes, 0 for others
   *  (complex, RGB ...), which the general route reads. */
  std::size_t NiftiValueSize(short datatype)
  {
    switch (datatype)
    {
      case 2:   // uint8
      case 256: // int8
        return 1;
      case 4:   // int16
      case 512: // uint16
        return 2;
      case 8:   // int32
      case 16:  // float32
      case 768: // uint32
        return 4;
      case 64:   // float64
      case 1024: // int64
      case 1280: // uint64
        return 8;
      default:
        return 0;
    }
  }

  template <typename T>
  T StoredValue(const unsigned char *raw, std::size_t i, bool swap)
  {
    return vorn::ReadField<T>(raw, i * sizeof(T), swap);
  }

  /** Where a single-file NIfTI's pixels lie and how its stored values are
   *  read: byte order, the header's scaling, voxels a volume and volumes. */
  struct StoredPixels
  {
    std::string path;
    const vorn::NiftiHeaderBytes *header = nullptr; // the record every check judged
    std::uint64_t voxOffset = 0;
    bool swap = false;
    double slope = 1;
    double inter = 0;
    std::size_t voxels = 0;
    unsigned int volumes = 0;
  };

  /** About 8 MB of stored values per block, in whole volumes (at least one):
   *  small beside the DWI, large enough that each voxel's values are written
   *  in runs. */
  std::size_t VolumesPerBlock(std::size_t voxels, unsigned int volumes, std::size_t valueSize)
  {
    return std::max<std::size_t>(1, std::min<std::size_t>(volumes, (8u << 20) / (voxels * valueSize + 1)));
  }

  /** Reads the file's stored values (volume after volume) a block of volumes
   *  at a time, verified to the stream's end, and hands each block to use
   *  (its first volume, its volumes, its bytes) on the calling thread. One
   *  block is decoded on a thread of its own while use works on the one
   *  before, so no more than two blocks are held. */
  template <typename T, typename TUse>
  void ForEachBlock(const StoredPixels &pixels, TUse use)
  {
    vorn::NiftiPixelStream stream(pixels.path, pixels.voxOffset, *pixels.header);
    const std::size_t voxels = pixels.voxels;
    const unsigned int volumes = pixels.volumes;
    const std::size_t block = VolumesPerBlock(voxels, volumes, sizeof(T));
    std::vector<unsigned char> volumeBlocks[2] = {std::vector<unsigned char>(block * voxels * sizeof(T)),
                                                  std::vector<unsigned char>(block * voxels * sizeof(T))};
    // One block is decoded at a time: the stream is read by one thread only.
    auto decode = [&](std::size_t first, std::vector<unsigned char> *volumeBlock) {
      const std::size_t count = std::min<std::size_t>(block, volumes - first);
      stream.Read(volumeBlock->data(), count * voxels * sizeof(T));
      if (first + count == volumes)
        stream.Finish();
    };
    std::future<void> pending = std::async(std::launch::async, decode, std::size_t(0), &volumeBlocks[0]);
    for (std::size_t first = 0, b = 0; first < volumes; first += block, ++b)
    {
      pending.get();
      if (first + block < volumes)
        pending = std::async(std::launch::async, decode, first + block, &volumeBlocks[(b + 1) % 2]);
      use(first, std::min<std::size_t>(block, volumes - first), volumeBlocks[b % 2].data());
    }
  }

  /** Slabs of voxels, so that each thread works on whole runs of its own
   *  voxels. */
  constexpr std::size_t VoxelSlab = 4096;

  /** The first pass of a conversion: the range of the file's values, scaled
   *  by the header. */
  template <typename T>
  vorn::DiffusionImageShortConversion::Range SurveyStored(const StoredPixels &pixels)
  {
    const std::size_t slabs = (pixels.voxels + VoxelSlab - 1) / VoxelSlab;
    std::vector<vorn::DiffusionImageShortConversion::Range> ranges(slabs);
    auto threads = itk::MultiThreaderBase::New();
    ForEachBlock<T>(pixels, [&](std::size_t, std::size_t count, const unsigned char *in) {
      threads->ParallelizeArray(
        0,
        slabs,
        [&](itk::SizeValueType s) {
          const std::size_t end = std::min(pixels.voxels, (s + 1) * VoxelSlab);
          for (std::size_t k = 0; k < count; ++k)
            for (std::size_t v = s * VoxelSlab; v < end; ++v)
              ranges[s].Add(static_cast<double>(StoredValue<T>(in, k * pixels.voxels + v, pixels.swap)) *
                              pixels.slope +
                            pixels.inter);
        },
        nullptr);
    });
    // The largest magnitude and whether any value is fractional do not depend
    // on the order the values were met in.
    vorn::DiffusionImageShortConversion::Range range;
    for (const auto &r : ranges)
    {
      range.largest = std::max(range.largest, r.largest);
      range.fractional = range.fractional || r.fractional;
    }
    return range;
  }

  /** Reads the stored values (volume after volume) from the file a block of
   *  volumes at a time into the voxels of out: as they stand when Plain (int16
   *  without scaling), else scaled by the header and converted with
   *  report.scale as DiffusionImageShortConversion says, counted in
   *  report.clamped. */
  template <typename T, bool Plain>
  void SpreadStored(const StoredPixels &pixels, short *out, vorn::DiffusionImageShortConversion::Report &report)
  {
    const std::size_t voxels = pixels.voxels;
    const unsigned int volumes = pixels.volumes;
    auto spreader = itk::MultiThreaderBase::New();
    std::vector<std::size_t> clamped((voxels + VoxelSlab - 1) / VoxelSlab, 0);
    ForEachBlock<T>(pixels, [&](std::size_t first, std::size_t count, const unsigned char *in) {
      spreader->ParallelizeArray(
        0,
        clamped.size(),
        [&](itk::SizeValueType s) {
          vorn::DiffusionImageShortConversion::Report local;
          local.scale = report.scale;
          const std::size_t end = std::min(voxels, (s + 1) * VoxelSlab);
          for (std::size_t v = s * VoxelSlab; v < end; ++v)
            for (std::size_t k = 0; k < count; ++k)
            {
              const T value = StoredValue<T>(in, k * voxels + v, pixels.swap);
              if constexpr (Plain)
                out[v * volumes + first + k] = value;
              else
                out[v * volumes + first + k] = vorn::DiffusionImageShortConversion::Convert(
                  static_cast<double>(value) * pixels.slope + pixels.inter, local);
            }
          clamped[s] += local.clamped;
        },
        nullptr);
    });
    for (std::size_t c : clamped)
      report.clamped += c;
  }

  /** Converts the file's stored values into the voxels of out in two streamed
   *  passes: the range of all values first (the factor depends on the
   *  largest), then the values block by block with that factor. */
  template <typename T>
  void ConvertStored(const StoredPixels &pixels, short *out, vorn::DiffusionImageShortConversion::Report &report)
  {
    report.scale = vorn::DiffusionImageShortConversion::ScaleFor(SurveyStored<T>(pixels));
    SpreadStored<T, false>(pixels, out, report);
  }

  /** Reads a 4-D NIfTI-1 or NIfTI-2 file (".nii" or ".nii.gz") of plain numbers straight
   *  into the final vector buffer, inflating int16 files once: that every pixel is
   *  there and that the compressed stream is whole up to its check sum is
   *  checked on the same pass. The values are decoded a few volumes at a
   *  time into a small buffer and spread into the voxels, so the DWI is never
   *  held twice (ITK's NIfTI IO keeps a whole copy of its own beside the
   *  image): int16 files without scaling as they stand, in one pass; other
   *  types scaled and converted as DiffusionImageShortConversion says, after a
   *  first pass over the file (inflated again when compressed) for the range
   *  of the values, which sets the factor. Returns null for any
   *  other file (complex or RGB data, another number of axes), which then
   *  takes the general route. The geometry is the one the toolkit's NIfTI IO
   *  gives for the file. */
  VectorImageType::Pointer ReadSingleFileNifti(const std::string &path,
                                      itk::NiftiImageIO *io,
                                      const vorn::NiftiHeaderBytes &read,
                                      vorn::DiffusionImageShortConversion::Report &report)
  {
    if (read.fields == nullptr)
      return nullptr; // no NIfTI at all
    // The header as every reader of the toolkit reads it; one the general
    // route's checks refuse never comes here.
    const vorn::NiftiLayout nifti = vorn::ReadNiftiLayout(read);
    const bool swap = read.swap;
    const short datatype = static_cast<short>(nifti.datatype);
    const bool scaled = nifti.scaled;
    const double slope = nifti.slope;
    const double inter = nifti.inter;
    const std::size_t valueSize = NiftiValueSize(datatype);
    if (!nifti.singleFile || !nifti.refusal.empty() || nifti.extents.size() != 4 || valueSize == 0)
      return nullptr;

    // The geometry exactly as the general route would give it, from the
    // header io has read.
    auto info = itk::Image<short, 4>::New();
    vorn::DiffusionImageFileChecks::InformationFromIo(io, info);
    for (unsigned int i = 0; i < 4; ++i)
      if (info->GetLargestPossibleRegion().GetSize(i) != nifti.extents[i])
        return nullptr;
    VectorImageType::Pointer result = VectorImageOnGrid(info, false);
    const unsigned int volumes = result->GetNumberOfComponentsPerPixel();
    result->Allocate();

    StoredPixels pixels;
    pixels.path = path;
    pixels.header = &read;
    pixels.voxOffset = nifti.voxOffset;
    pixels.swap = swap;
    pixels.slope = slope;
    pixels.inter = inter;
    pixels.voxels = result->GetLargestPossibleRegion().GetNumberOfPixels();
    pixels.volumes = volumes;
    short *out = result->GetBufferPointer();

    if (datatype == 4 /* int16 */ && !scaled)
    {
      // Values that fit as they stand: one pass.
      SpreadStored<std::int16_t, true>(pixels, out, report);
      return result;
    }
    using Convert = void (*)(const StoredPixels &, short *, vorn::DiffusionImageShortConversion::Report &);
    Convert convert = nullptr;
    switch (datatype)
    {
      case 2: convert = ConvertStored<std::uint8_t>; break;
      case 256: convert = ConvertStored<std::int8_t>; break;
      case 4: convert = ConvertStored<std::int16_t>; break;
      case 512: convert = ConvertStored<std::uint16_t>; break;
      case 8: convert = ConvertStored<std::int32_t>; break;
      case 768: convert = ConvertStored<std::uint32_t>; break;
      case 16: convert = ConvertStored<float>; break;
      case 64: convert = ConvertStored<double>; break;
      case 1024: convert = ConvertStored<std::int64_t>; break;
      default: convert = ConvertStored<std::uint64_t>; break;
    }
    convert(pixels, out, report);
    return result;
  }

  template <typename TPixel>
  VectorImageType::Pointer ReadItk(const std::string &path,
                                   itk::ImageIOBase *io,
                                   bool identity,
                                   vorn::DiffusionImageShortConversion::Report &report)
  {
    auto reader = itk::ImageFileReader<itk::Image<TPixel, 4>>::New();
    reader->SetFileName(path);
    reader->SetImageIO(io);
    {
      const vorn::MutedStderr muted; // the IO's warnings, as ImageIOGeometryCheck mutes them
      reader->Update();
    }
    return ToVectorImage<TPixel>(reader->GetOutput(), identity, report);
  }

  /** Files that ReadSingleFileNifti does not stream: through ITK, short
   *  files as short, anything else through double, so no value wraps, their
   *  completeness checked beside the read. */
  VectorImageType::Pointer ReadThroughItk(const std::string &path,
                                          itk::ImageIOBase *io,
                                          bool identity,
                                          vorn::DiffusionImageShortConversion::Report &report)
  {
    VectorImageType::Pointer result;
    vorn::ImageIOGeometryCheck::ReadComplete(path, [&] {
      if (io->GetComponentType() == itk::IOComponentEnum::SHORT)
        result = ReadItk<short>(path, io, identity, report);
      else
        result = ReadItk<double>(path, io, identity, report);
    });
    return result;
  }

  /** A Bruker 2dseq file through ITK. */
  VectorImageType::Pointer ReadWithIo(const std::string &path,
                                      itk::ImageIOBase *io,
                                      vorn::DiffusionImageShortConversion::Report &report)
  {
    vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
    return ReadThroughItk(path, io, false, report);
  }

  /** A NIfTI file whose header record `read` is read: every check, the
   *  toolkit's NIfTI IO and the pixel stream take that record. Single-file
   *  DWIs by ReadSingleFileNifti, streamed; others through ITK. */
  VectorImageType::Pointer ReadNiftiWithIo(const std::string &path,
                                           vorn::OnePassNiftiImageIO *io,
                                           const vorn::NiftiHeaderBytes &read,
                                           vorn::DiffusionImageShortConversion::Report &report)
  {
    vorn::ImageIOGeometryCheck::ReadImageInformation(io, path, read);
    VectorImageType::Pointer result = ReadSingleFileNifti(path, io, read, report);
    if (result.IsNotNull())
      return result;
    return ReadThroughItk(path, io, false, report);
  }

  /** The numbers (or, where a token is none, the words) of an FSL text file in
   *  file order; nullopt when it cannot be read. */
  std::optional<std::vector<std::string>> Tokens(const std::string &path)
  {
    std::ifstream file(path);
    if (!file)
      return std::nullopt;
    std::vector<std::string> tokens;
    for (std::string token; file >> token;)
    {
      double value = 0;
      const char *first = token.data() + (token[0] == '+' ? 1 : 0);
      const char *last = token.data() + token.size();
      const std::from_chars_result parsed = std::from_chars(first, last, value);
      if (parsed.ec == std::errc() && parsed.ptr == last)
      {
        // One spelling per number: 1000, 1000.0 and 1e3 are the same entry.
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << std::setprecision(9) << value;
        token = text.str();
      }
      tokens.push_back(token);
    }
    if (file.bad())
      return std::nullopt;
    return tokens;
  }

  /** A side file found under one spelling (dwi.bvals) may have a twin under
   *  the other (dwi.bval): with another content it is unclear which one holds
   *  the acquisition, so the read stops naming both. */
  void RequireOneContent(const std::string &image, const std::string &used)
  {
    const std::string last = used.substr(used.size() - 1);
    const std::string twin = last == "s" ? used.substr(0, used.size() - 1) : used + "s";
    if (!itksys::SystemTools::FileExists(twin, true))
      return;
    // Both are read: neither may be a pipe.
    vorn::IOUtil::RequireRegularFile(used);
    vorn::IOUtil::RequireRegularFile(twin);
    if (Tokens(used) != Tokens(twin))
      vornThrow() << image << ": " << used << " and " << twin
                  << " both lie beside it and differ; remove the one that does not belong to the image";
  }

  std::string FirstExisting(const std::vector<std::string> &candidates)
  {
    for (const std::string &c : candidates)
      if (itksys::SystemTools::FileExists(c, true))
        return c;
    return "";
  }
} // namespace

vorn::DiffusionImageNiftiReader::DiffusionImageNiftiReader()
  : AbstractFileReader(DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION())
{
  Options defaults;
  defaults[DiffusionImageApplyRotationOption] = us::Any(true);
  SetDefaultOptions(defaults);
  m_ServiceRegistration = RegisterService();
}

vorn::DiffusionImageNiftiReader::DiffusionImageNiftiReader(const DiffusionImageNiftiReader &other)
  : AbstractFileReader(other), m_ForceVtkRoute(other.m_ForceVtkRoute)
{
}

vorn::DiffusionImageNiftiReader::~DiffusionImageNiftiReader() = default;

vorn::DiffusionImageNiftiReader *vorn::DiffusionImageNiftiReader::Clone() const
{
  return new DiffusionImageNiftiReader(*this);
}

std::vector<vorn::BaseData::Pointer> vorn::DiffusionImageNiftiReader::DoRead()
{
  if (m_OutputCache.IsNull())
    InternalRead();
  return {m_OutputCache.GetPointer()};
}

void vorn::DiffusionImageNiftiReader::InternalRead()
{
  const std::string path = GetInputLocation();
  if (path.empty())
    DiffusionImageReaderErrors::ThrowEmptyFileName();

  LocaleSwitch localeSwitch("C");
  try
  {
    VORN_INFO << "DiffusionImageNiftiReader: reading image information";
    const std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), path);
    const bool nifti = ext == ".nii" || ext == ".nii.gz";

    DiffusionImageShortConversion::Report conversion;
    VectorImageType::Pointer vectorImage;
    // A NIfTI's header record, read once: the route, the checks, the IO, the
    // pixel stream and the placement all take it.
    const NiftiHeaderBytes header = nifti ? ReadNiftiHeader(path) : NiftiHeaderBytes();
    if (!nifti)
    {
      auto bruker = itk::Bruker2dseqImageIO::New();
      if (!bruker->CanReadFile(path.c_str()))
        vornThrow() << path << ": neither a NIfTI file nor a Bruker 2dseq file";
      VORN_INFO << "Reading bruker 2dseq file";
      // The image axes are the scan's own (its visu_pars orientation); a scan
      // that does not state them is refused rather than given made-up axes,
      // since its gradients are turned into world directions by them.
      const std::string visuPars = itksys::SystemTools::GetFilenamePath(path) + "/visu_pars";
      std::ifstream visu(visuPars);
      const std::string visuText((std::istreambuf_iterator<char>(visu)), std::istreambuf_iterator<char>());
      if (visuText.find("##$VisuCoreOrientation=") == std::string::npos)
        vornThrow() << path << ": " << visuPars
                    << " gives no image orientation (VisuCoreOrientation); the image axes and with them the "
                       "gradient directions cannot be placed in the world";
      vectorImage = ReadWithIo(path, bruker, conversion);
    }
    else
    {
      // The toolkit's NIfTI IO: ITK's, and NIfTI-2 files, which ITK's does not read.
      auto io = OnePassNiftiImageIO::New();
      if (!m_ForceVtkRoute && io->CanReadFile(path, header))
        vectorImage = ReadNiftiWithIo(path, io, header, conversion);
      else
      {
        // VTK's NIfTI reader, from the companion library that links it: a
        // program that never takes this route does not load VTK.
        const auto route = VORN_COMPANION_FUNCTION(NiftiVtkRouteLibrary, vornDiffusionImageNiftiVtkRoute);
        vectorImage = route(path, header, conversion);
      }
    }
    DiffusionImageShortConversion::Warn(path, conversion);
    // Placed by its sform, as nibabel and MRtrix3 place it: its bvecs run
    // along the voxel axes of that placement.
    if (nifti)
      NiftiSformGeometry::Place(path, header, vectorImage.GetPointer());
    const unsigned int volumes = vectorImage->GetNumberOfComponentsPerPixel();

    MeasurementFrameType frame;
    frame.set_identity();
    double referenceBValue = -1;
    GradientDirectionsContainerType::Pointer directions;
    if (!nifti)
    {
      VORN_INFO << "Parsing bruker method file for gradient information.";
      const std::string methodPath = itksys::SystemTools::GetFilenamePath(path) + "/../../method";
      std::ifstream method(methodPath);
      if (!method)
        vornThrow() << "No valid gradient information found. (method file " << methodPath << " cannot be opened)";
      try
      {
        directions = BrukerMethodFile::Parse(method, referenceBValue);
      }
      catch (const Exception &e)
      {
        // The fault is in the method file, not in the image the caller named.
        vornThrow() << e.GetDescription() << " (method file " << methodPath << ")";
      }
    }
    else
    {
      const DiffusionImageFileChecks::SideFileStem names = DiffusionImageFileChecks::FslSideFileStem(*GetMimeType(), path);
      const std::string &stem = names.stem;
      const std::string &dir = names.folder;
      const std::string bvals = FirstExisting({stem + ".bvals", stem + ".bval", dir + "bvals", dir + "bval"});
      const std::string bvecs = FirstExisting({stem + ".bvecs", stem + ".bvec", dir + "bvecs", dir + "bvec"});
      if (bvals.empty())
        vornThrow() << path << ": no b-value file found (" << stem << ".bvals, " << stem << ".bval, " << dir
                    << "bvals or " << dir << "bval)";
      if (bvecs.empty())
        vornThrow() << path << ": no gradient file found (" << stem << ".bvecs, " << stem << ".bvec, " << dir
                    << "bvecs or " << dir << "bvec)";
      RequireOneContent(path, bvals);
      RequireOneContent(path, bvecs);
      AddReadFile(bvals);
      AddReadFile(bvecs);
      directions = gradients::ReadBvalsBvecs(bvals, bvecs, referenceBValue, volumes);
      if (directions->Size() != volumes)
        vornThrow() << path << ": " << bvals << " and " << bvecs << " hold " << directions->Size()
                    << " gradient directions for " << volumes << " volumes";
    }
    if (directions->Size() != volumes)
      vornThrow() << path << ": " << directions->Size() << " gradient directions for " << volumes << " volumes";

    // Bruker method files hold the gradients along the scan's read, phase and
    // slice directions, the 2dseq's voxel axes: the image rotation alone makes
    // them world directions.
    // FSL bvecs run along the voxel axes, x negated where the FSL rule says
    // (FslAxesFlip): that flip is the frame, the image rotation takes the
    // voxel axes to the world. With the rotation switched off the bvecs are
    // taken as world directions.
    const bool alongVoxelAxes = us::any_cast<bool>(GetOptions()[DiffusionImageApplyRotationOption]);
    if (nifti && alongVoxelAxes)
    {
      frame = gradients::FslAxesFlip(vectorImage->GetDirection().GetVnlMatrix());
      // The file has no measurement frame of its own: say what the frame
      // applied below stands for.
      VORN_INFO << path << ": the FSL bvecs run along the voxel axes"
                << (frame(0, 0) < 0 ? ", x negated (the voxel-to-world matrix has a positive determinant)" : "")
                << "; the measurement frame below is FSL's convention, not a frame of the file";
    }

    Image::Pointer image = GrabItkImageMemory(vectorImage.GetPointer(), nullptr, nullptr, false);
    const BValueMapType bValueMap =
      BValueMapProperty::CreateBValueMap(directions, static_cast<float>(referenceBValue));
    DiffusionPropertyHelper::SetOriginalGradientContainer(image, directions.GetPointer());
    DiffusionPropertyHelper::SetMeasurementFrame(image, frame);
    DiffusionPropertyHelper::SetBValueMap(image, bValueMap);
    DiffusionPropertyHelper::SetReferenceBValue(image, static_cast<float>(referenceBValue));
    DiffusionPropertyHelper::SetApplyMatrixToGradients(image, alongVoxelAxes);
    DiffusionPropertyHelper::InitializeImage(image);
    gradients::CheckDirections(DiffusionPropertyHelper::GetGradientContainer(image), referenceBValue, path);

    m_OutputCache = image;
    m_CacheTime.Modified();
  }
  catch (...)
  {
    DiffusionImageReaderErrors::RethrowCurrent(path);
  }
}
