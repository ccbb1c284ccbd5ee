#include "vornDiffusionImageNiftiWriter.h"

#include "vornDiffusionImageHelperFunctions.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDwiVolumeSource.h"
#include "vornException.h"
#include "vornFloatProperty.h"
#include "vornImage.h"
#include "vornImageCast.h"
#include "vornImageToItk.h"
#include "vornLocaleSwitch.h"
#include "vornLog.h"
#include "vornGzipFile.h"
#include "vornWriteBesideTarget.h"

#include <itkImageFileWriter.h>
#include <itkNiftiImageIO.h>
#include <itkVectorImage.h>
#include <itksys/SystemTools.hxx>
#include <vnl/algo/vnl_svd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace
{
  using PropertyHelper = vorn::DiffusionPropertyHelper;

  /** The FSL side-file form of the world directions: along the voxel axes of
   *  the image as written (v = D^-1 * w), x negated when the voxel-to-world
   *  matrix has a positive determinant, the inverse of what the reader does. */
  vorn::GradientDirectionsContainerType::Pointer AlongVoxelAxes(const vorn::Image *image,
                                                               const vorn::GradientDirectionsContainerType *world)
  {
    const vorn::MeasurementFrameType d = PropertyHelper::GetImageRotation(image);
    // Row vectors: w * (D^T)^-1 is (D^-1 * w)^T.
    const vorn::MeasurementFrameType toVoxels =
      vorn::MeasurementFrameType(vnl_svd<double>(d.transpose().as_ref(), 0.0).pinverse()) * vorn::gradients::FslAxesFlip(d);
    auto result = vorn::GradientDirectionsContainerType::New();
    for (unsigned int i = 0; i < world->Size(); ++i)
      result->InsertElement(i, world->ElementAt(i) * toVoxels);
    return result;
  }

  /** A file opened for writing at any offset, closed when the object goes. */
  class PositionedFile
  {
  public:
    explicit PositionedFile(const std::string &path) : m_Path(path)
    {
      m_Descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (m_Descriptor < 0)
        this->Fail();
    }
    ~PositionedFile()
    {
      if (m_Descriptor >= 0)
        ::close(m_Descriptor);
    }
    PositionedFile(const PositionedFile &) = delete;
    PositionedFile &operator=(const PositionedFile &) = delete;

    std::uint64_t Size() const
    {
      struct stat status;
      if (::fstat(m_Descriptor, &status) != 0)
        this->Fail();
      return static_cast<std::uint64_t>(status.st_size);
    }
    /** Exactly `length` bytes from `offset`, or an exception. */
    void Read(std::uint64_t offset, std::size_t length, void *target) const
    {
      auto *bytes = static_cast<char *>(target);
      while (length > 0)
      {
        const ssize_t got = ::pread(m_Descriptor, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          this->Fail(got < 0 ? std::strerror(errno) : "the file is shorter than its header says");
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
      }
    }
    /** All `length` bytes at `offset`, or an exception with the system's reason. */
    void Write(std::uint64_t offset, std::size_t length, const void *source) const
    {
      const auto *bytes = static_cast<const char *>(source);
      while (length > 0)
      {
        const ssize_t put = ::pwrite(m_Descriptor, bytes, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
          continue;
        if (put <= 0)
          this->Fail(put < 0 ? std::strerror(errno) : std::strerror(ENOSPC));
        bytes += put;
        offset += static_cast<std::uint64_t>(put);
        length -= static_cast<std::size_t>(put);
      }
    }
    /** Starts writing those bytes to the device (StartWriteBack). */
    void StartWriteBack(std::uint64_t offset, std::size_t length) const
    {
      vorn::StartWriteBack(m_Descriptor, offset, length);
    }
    void Close()
    {
      const int descriptor = m_Descriptor;
      m_Descriptor = -1;
      if (::close(descriptor) != 0)
        this->Fail();
    }
    [[noreturn]] void Fail(const char *reason = nullptr) const
    {
      vornThrow() << "Cannot write \"" << m_Path << "\": " << (reason ? reason : std::strerror(errno));
    }

  private:
    std::string m_Path;
    int m_Descriptor = -1;
  };

  template <typename T>
  T HeaderField(const std::vector<char> &header, std::size_t offset)
  {
    T value;
    std::memcpy(&value, header.data() + offset, sizeof(T));
    return value;
  }

  /** Fills the NIfTI-1 file `path`, whose header ITK's NIfTI IO wrote for an
   *  image of the grid's geometry and volume count but of fewer voxels (see
   *  Write), with the DWI: the header's dimensions become the grid's, and the
   *  data follow volume-major (x fastest, then y, z and volume), each volume
   *  in file order. `fill` puts volumes [first, last) into a buffer of
   *  groupVolumes volumes, one after the other; each group is written with
   *  one call at its offset, so that memory holds one group and the file is
   *  written front to back. With a source, its Finish may rewrite the volumes
   *  once they are all written. */
  void WriteVolumeMajor(const std::string &path,
                        const itk::VectorImage<short, 3> &grid,
                        std::size_t groupVolumes,
                        const std::function<void(std::size_t, std::size_t, short *)> &fill,
                        vorn::DwiVolumeSource *source)
  {
    // NIfTI-1: sizeof_hdr 348 at byte 0, dim[8] (int16) at 40, vox_offset
    // (float) at 108, magic "n+1" at 344; ITK writes the host's byte order.
    constexpr std::size_t HeaderSize = 348;
    PositionedFile file(path);
    std::vector<char> header(HeaderSize);
    file.Read(0, HeaderSize, header.data());
    const auto size = grid.GetLargestPossibleRegion().GetSize();
    const std::size_t volumes = grid.GetNumberOfComponentsPerPixel();
    const auto voxOffset = HeaderField<float>(header, 108);
    std::uint64_t headerVoxels = 1;
    for (unsigned int i = 0; i < 3; ++i)
      headerVoxels *= std::min<itk::SizeValueType>(2, size[i]);
    if (HeaderField<std::int32_t>(header, 0) != static_cast<std::int32_t>(HeaderSize) ||
        std::memcmp(header.data() + 344, "n+1", 4) != 0 || !(voxOffset >= HeaderSize) ||
        file.Size() != static_cast<std::uint64_t>(voxOffset) + headerVoxels * volumes * sizeof(short))
      file.Fail("the NIfTI image library wrote a header of another form than a single-file NIfTI-1 image");
    for (unsigned int i = 0; i < 3; ++i)
      if (size[i] > 32767)
        file.Fail("a NIfTI-1 image holds at most 32767 voxels along an axis");
    const auto dataOffset = static_cast<std::uint64_t>(voxOffset);
    header.resize(dataOffset);
    if (dataOffset > HeaderSize)
      file.Read(HeaderSize, dataOffset - HeaderSize, header.data() + HeaderSize);
    for (unsigned int i = 0; i < 3; ++i)
    {
      const auto dimension = static_cast<std::int16_t>(size[i]);
      std::memcpy(header.data() + 40 + 2 * (i + 1), &dimension, sizeof(dimension));
    }
    file.Write(0, header.size(), header.data());

    const std::size_t voxels = grid.GetLargestPossibleRegion().GetNumberOfPixels();
    const std::unique_ptr<short[]> group(new short[groupVolumes * voxels]);
    auto offsetOf = [&](std::size_t volume) {
      return dataOffset + static_cast<std::uint64_t>(volume) * voxels * sizeof(short);
    };
    for (std::size_t first = 0; first < volumes; first += groupVolumes)
    {
      const std::size_t last = std::min(volumes, first + groupVolumes);
      fill(first, last, group.get());
      file.Write(offsetOf(first), (last - first) * voxels * sizeof(short), group.get());
      // On its way to the device while the next group is made: the flush
      // before the file replaces an older one waits for little.
      file.StartWriteBack(offsetOf(first), (last - first) * voxels * sizeof(short));
    }
    if (source != nullptr)
      source->Finish([&](const vorn::DwiVolumeSource::Conversion &convert) {
        for (std::size_t v = 0; v < volumes; ++v)
        {
          file.Read(offsetOf(v), voxels * sizeof(short), group.get());
          convert(group.get(), voxels);
          file.Write(offsetOf(v), voxels * sizeof(short), group.get());
        }
      });
    file.Close();
  }

  /** WriteVolumeMajor from a DWI in memory, whose voxel-major buffer is
   *  reordered a group of whole volumes at a time (4 MiB of them, or an
   *  eighth of the volumes where that is more, so that the DWI is read at
   *  most 8 times over). */
  void WriteVolumeMajor(const std::string &path, const itk::VectorImage<short, 3> &dwi)
  {
    const std::size_t voxels = dwi.GetLargestPossibleRegion().GetNumberOfPixels();
    const std::size_t volumes = dwi.GetNumberOfComponentsPerPixel();
    const std::size_t groupVolumes = std::min(
      volumes, std::max<std::size_t>({1, (std::size_t(4) << 20) / (voxels * sizeof(short)), (volumes + 7) / 8}));
    const short *in = dwi.GetBufferPointer();
    WriteVolumeMajor(path, dwi, groupVolumes, [&](std::size_t first, std::size_t last, short *group) {
      // In blocks of voxels, so that the DWI's part of a block stays in cache.
      constexpr std::size_t block = 4096;
      for (std::size_t begin = 0; begin < voxels; begin += block)
      {
        const std::size_t end = std::min(voxels, begin + block);
        for (std::size_t k = first; k < last; ++k)
        {
          short *volume = group + (k - first) * voxels;
          for (std::size_t v = begin; v < end; ++v)
            volume[v] = in[v * volumes + k];
        }
      }
    }, nullptr);
  }

  /** WriteVolumeMajor from a source, as many volumes a group as 4 MiB hold
   *  (one at least): no copy of the DWI is made. */
  void WriteVolumeMajor(const std::string &path, vorn::DwiVolumeSource &source)
  {
    const itk::VectorImage<short, 3> &grid = source.GetGrid();
    const std::size_t voxels = grid.GetLargestPossibleRegion().GetNumberOfPixels();
    const std::size_t groupVolumes = std::min<std::size_t>(
      grid.GetNumberOfComponentsPerPixel(), std::max<std::size_t>(1, (std::size_t(4) << 20) / (voxels * sizeof(short))));
    WriteVolumeMajor(path, grid, groupVolumes, [&](std::size_t first, std::size_t last, short *group) {
      for (std::size_t v = first; v < last; ++v)
        source.FillVolume(v, group + (v - first) * voxels);
    }, &source);
  }
} // namespace

vorn::DiffusionImageNiftiWriter::DiffusionImageNiftiWriter()
  : AbstractFileWriter("Image",
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE(),
                       DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION())
{
  RegisterService();
}

vorn::DiffusionImageNiftiWriter::DiffusionImageNiftiWriter(const DiffusionImageNiftiWriter &other)
  : AbstractFileWriter(other)
{
  // A volume source is read once, by the writer it was given to: a copy writes from the DWI.
}

vorn::DiffusionImageNiftiWriter::~DiffusionImageNiftiWriter() = default;

vorn::DiffusionImageNiftiWriter *vorn::DiffusionImageNiftiWriter::Clone() const
{
  return new DiffusionImageNiftiWriter(*this);
}

vorn::AbstractFileWriter::ConfidenceLevel vorn::DiffusionImageNiftiWriter::GetConfidenceLevel() const
{
  return DiffusionImageFileChecks::Confidence(GetInput());
}

void vorn::DiffusionImageNiftiWriter::Write()
{
  const Image *input = DiffusionImageFileChecks::RequireInputAndLocation(*this, "DiffusionImageNiftiWriter");
  // The voxels as they lie in the image where they are short (a DWI's), so
  // that only the reordered copy below is made; a copy otherwise. A volume
  // source gives the grid and the voxels instead.
  itk::VectorImage<short, 3>::ConstPointer itkImage;
  if (m_VolumeSource != nullptr)
    itkImage = &m_VolumeSource->GetGrid();
  else
  {
    try
    {
      auto view = ImageToItk<itk::VectorImage<short, 3>>::New();
      view->SetInput(input);
      view->Update();
      itkImage = view->GetOutput();
    }
    catch (const itk::ExceptionObject &)
    {
      itk::VectorImage<short, 3>::Pointer copy;
      CastToItkImage(input, copy);
      itkImage = copy;
    }
  }

  LocaleSwitch localeSwitch("C");
  std::string ext = DiffusionImageFileChecks::LowerExtension(*GetMimeType(), GetOutputLocation());
  if (ext.empty())
  {
    ext = ".nii.gz";
    SetOutputLocation(GetOutputLocation() + ext);
  }
  if (ext != ".nii" && ext != ".nii.gz")
    vornThrow() << GetOutputLocation() << ": DiffusionImageNiftiWriter writes \".nii\" or \".nii.gz\" files only";

  // Which directions go into the side files, decided before anything is
  // written: the world directions, re-expressed along the voxel axes. From a
  // source, whose DWI gets its directions once its volumes are read, they are
  // decided after the volumes (still before anything is put into place), so
  // that the log tells the steps in the order of a DWI read before.
  GradientDirectionsContainerType::ConstPointer directions;
  bool withSideFiles = false;
  float referenceBValue = 0;
  auto decideSideFiles = [&] {
    directions = PropertyHelper::GetGradientContainer(input);
    if (directions != nullptr && directions->Size() > 0)
    {
      VORN_INFO << "Saving the gradient directions along the image axes (FSL convention)";
      directions = AlongVoxelAxes(input, directions);
    }
    withSideFiles = directions != nullptr && directions->Size() > 0;
    if (withSideFiles && !input->GetPropertyList()->GetFloatProperty(PropertyHelper::REFERENCEBVALUEPROPERTYNAME.c_str(),
                                                                     referenceBValue))
      vornThrow() << GetOutputLocation() << ": the DWI has gradient directions but no reference b-value";
    VORN_INFO << "Writing Nifti-Image";
  };
  if (m_VolumeSource == nullptr)
    decideSideFiles();
  // ITK's NIfTI IO writes the header of a 4-D image of the DWI's geometry with
  // at most two voxels along each axis; the data follow volume by volume
  // through a bounded buffer (WriteVolumeMajor), so that no volume-major copy
  // of the DWI is ever held.
  using Image4D = itk::Image<short, 4>;
  auto headerImage = Image4D::New();
  Image4D::SpacingType spacing;
  Image4D::PointType origin;
  Image4D::DirectionType direction;
  direction.SetIdentity();
  Image4D::RegionType region;
  const auto region3d = itkImage->GetLargestPossibleRegion();
  const unsigned int volumes = itkImage->GetNumberOfComponentsPerPixel();
  for (unsigned int i = 0; i < 3; ++i)
  {
    spacing[i] = itkImage->GetSpacing()[i];
    origin[i] = itkImage->GetOrigin()[i];
    for (unsigned int j = 0; j < 3; ++j)
      direction[i][j] = itkImage->GetDirection()[i][j];
    region.SetIndex(i, region3d.GetIndex(i));
    region.SetSize(i, std::min<itk::SizeValueType>(2, region3d.GetSize(i)));
  }
  spacing[3] = 1.0;
  origin[3] = 0;
  region.SetIndex(3, 0);
  region.SetSize(3, volumes);
  headerImage->SetSpacing(spacing);
  headerImage->SetOrigin(origin);
  headerImage->SetDirection(direction);
  headerImage->SetRegions(region);
  headerImage->Allocate(true);

  auto writer = itk::ImageFileWriter<Image4D>::New();
  writer->UseInputMetaDataDictionaryOn();
  writer->SetInput(headerImage);
  writer->SetImageIO(itk::NiftiImageIO::New());
  writer->UseCompressionOn();
  const std::string stem = DiffusionImageFileChecks::FslSideFileStem(*GetMimeType(), GetOutputLocation()).stem;
  // Gradient files of the other spelling beside the image (left by an earlier
  // image of this name) would describe another acquisition: they get the same
  // content, so that every reader finds this image's gradients.
  const bool otherSpelling =
    itksys::SystemTools::FileExists(stem + ".bval", true) || itksys::SystemTools::FileExists(stem + ".bvec", true);
  // Beside the target first, the gradient files with the image: a failed
  // write keeps the older files, and the image is put into place last.
  // Compressed NIfTI is compressed on several threads after a plain write.
  WriteBesideTargetCompressed(GetOutputLocation(), NiftiCompressionStep(GetOutputLocation()),
                              [&](const std::string &staged) {
    writer->SetFileName(staged);
    writer->Update();
    // An image IO that wrote another name than it was handed is refused
    // (WriteBesideTarget): no data and no gradient files beside what it wrote.
    std::error_code missing;
    if (!std::filesystem::exists(staged, missing))
      return;
    if (m_VolumeSource != nullptr)
    {
      WriteVolumeMajor(staged, *m_VolumeSource);
      decideSideFiles();
    }
    else
      WriteVolumeMajor(staged, *itkImage);
    if (!withSideFiles)
      return;
    const std::string stagedStem =
      (std::filesystem::path(staged).parent_path() / std::filesystem::path(stem).filename()).string();
    gradients::WriteBvalsBvecs(stagedStem + ".bvals", stagedStem + ".bvecs", directions, referenceBValue);
    if (otherSpelling)
      gradients::WriteBvalsBvecs(stagedStem + ".bval", stagedStem + ".bvec", directions, referenceBValue);
  });
}
