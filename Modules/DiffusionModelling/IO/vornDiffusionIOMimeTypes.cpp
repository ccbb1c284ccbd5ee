#include "vornDiffusionIOMimeTypes.h"

#include "vornFileExtension.h"
#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"
#include "vornOnePassNiftiImageIO.h"

#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

namespace
{
  bool IsShCoefficientCount(long n)
  {
    return n == 6 || n == 15 || n == 28 || n == 45 || n == 66 || n == 91;
  }

  /** Whether the header record `read` of the file at path, a NIfTI name, is
   *  marked as a symmetric matrix per voxel. */
  bool IsSymmetricMatrixRecord(const std::string &path, const vorn::NiftiHeaderBytes &read)
  {
    return (vorn::HasFileExtension(path, ".nii") || vorn::HasFileExtension(path, ".nii.gz")) &&
           read.fields != nullptr &&
           read.Header().IntentCode() == vorn::DiffusionIOMimeTypes::NIFTI_INTENT_SYMMATRIX;
  }

  /** What the SH and peak types ask of a NIfTI file, from one reading of its
   *  header: the fourth size of a scalar 4-D image (-1 for any other image
   *  or a file the IO cannot read) and whether its intent is a symmetric
   *  matrix. */
  struct NiftiProbe
  {
    long fourthSize = -1;
    bool symmetricMatrix = false;
  };

  long FourthSize(const itk::ImageIOBase &io)
  {
    if (io.GetPixelType() != itk::IOPixelEnum::SCALAR || io.GetNumberOfDimensions() != 4)
      return -1;
    return static_cast<long>(io.GetDimensions(3));
  }

  NiftiProbe ProbeNiftiQuietly(const std::string &path)
  {
    NiftiProbe probe;
    try
    {
      const vorn::NiftiHeaderBytes read = vorn::ReadNiftiHeader(path);
      probe.symmetricMatrix = IsSymmetricMatrixRecord(path, read);
      auto io = vorn::OnePassNiftiImageIO::New();
      if (io->CanReadFile(path, read))
      {
        vorn::ImageIOGeometryCheck::ReadImageInformation(io, path, read);
        probe.fourthSize = FourthSize(*io);
      }
    }
    catch (...)
    {
      probe.fourthSize = -1;
    }
    return probe;
  }

  /** What the SH and peak types ask of a NRRD file, from one reading of its
   *  header: the fourth size of a scalar 4-D image, the values per voxel of
   *  a 3-D image marked as peaks whose values lie along a list axis (the
   *  peak writer's layout), and whether the header is marked as peaks; -1
   *  and false for a file the IO cannot read. */
  struct NrrdProbe
  {
    long fourthSize = -1;
    long markedListValues = -1;
    bool markedPeaks = false;
  };

  NrrdProbe ProbeNrrdQuietly(const std::string &path)
  {
    NrrdProbe probe;
    try
    {
      auto io = itk::NrrdImageIO::New();
      if (!io->CanReadFile(path.c_str()))
        return probe;
      vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
      std::string content;
      probe.markedPeaks = itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "NRRD_content", content) &&
                          content == vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT();
      probe.fourthSize = FourthSize(*io);
      if (probe.markedPeaks && io->GetNumberOfDimensions() == 3 && io->GetNumberOfComponents() >= 2)
        probe.markedListValues = static_cast<long>(io->GetNumberOfComponents());
    }
    catch (...)
    {
      probe = NrrdProbe();
    }
    return probe;
  }
} // namespace

std::string vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT()
{
  static const std::string content = "peaks";
  return content;
}

bool vorn::DiffusionIOMimeTypes::IsMarkedAsPeakImage(const std::string &path)
{
  return ProbeNrrdQuietly(path).markedPeaks;
}

// ---- SH ----

vorn::DiffusionIOMimeTypes::SHImageMimeType::SHImageMimeType() : CustomMimeType(SH_MIMETYPE_NAME())
{
  SetCategory("SH Image");
  SetComment("SH Image");
  AddExtension("nii.gz");
  AddExtension("nii");
  AddExtension("nrrd");
  AddExtension("shi");
}

bool vorn::DiffusionIOMimeTypes::SHImageMimeType::AppliesTo(const std::string &path) const
{
  if (HasFileExtension(path, ".shi"))
    return true;
  // A scalar 4-D NRRD header settles the question.
  const NrrdProbe nrrd = ProbeNrrdQuietly(path);
  if (nrrd.fourthSize >= 0)
    return IsShCoefficientCount(nrrd.fourthSize) && !(nrrd.fourthSize % 3 == 0 && nrrd.markedPeaks);
  // Six volumes marked as a symmetric matrix are a tensor image.
  const NiftiProbe nifti = ProbeNiftiQuietly(path);
  return IsShCoefficientCount(nifti.fourthSize) && !nifti.symmetricMatrix;
}

vorn::DiffusionIOMimeTypes::SHImageMimeType *vorn::DiffusionIOMimeTypes::SHImageMimeType::Clone() const
{
  return new SHImageMimeType(*this);
}

// ---- peaks ----

vorn::DiffusionIOMimeTypes::PeakImageMimeType::PeakImageMimeType() : CustomMimeType(PEAK_MIMETYPE_NAME())
{
  SetCategory("Peak Image");
  SetComment("Peak Image");
  AddExtension("nrrd");
  AddExtension("nii");
  AddExtension("nii.gz");
  AddExtension("peak");
}

bool vorn::DiffusionIOMimeTypes::PeakImageMimeType::AppliesTo(const std::string &path) const
{
  if (HasFileExtension(path, ".peak"))
    return true;
  const NrrdProbe nrrd = ProbeNrrdQuietly(path);
  if (nrrd.fourthSize > 0 && nrrd.fourthSize % 3 == 0)
    return true;
  // The NRRD layout of the peak writer: values along a list axis, marked.
  if (nrrd.markedListValues > 0 && nrrd.markedListValues % 3 == 0)
    return true;
  const NiftiProbe nifti = ProbeNiftiQuietly(path);
  return nifti.fourthSize > 0 && nifti.fourthSize % 3 == 0 && !nifti.symmetricMatrix;
}

vorn::DiffusionIOMimeTypes::PeakImageMimeType *vorn::DiffusionIOMimeTypes::PeakImageMimeType::Clone() const
{
  return new PeakImageMimeType(*this);
}

// ---- the types and their texts ----

bool vorn::DiffusionIOMimeTypes::IsSymmetricMatrixNifti(const std::string &path)
{
  if (!HasFileExtension(path, ".nii") && !HasFileExtension(path, ".nii.gz"))
    return false;
  try
  {
    return IsSymmetricMatrixRecord(path, ReadNiftiHeader(path));
  }
  catch (...)
  {
    return false;
  }
}

bool vorn::DiffusionIOMimeTypes::IsUnmarkedSixVolumeNifti(const std::string &path)
{
  if (!HasFileExtension(path, ".nii") && !HasFileExtension(path, ".nii.gz"))
    return false;
  const NiftiProbe probe = ProbeNiftiQuietly(path);
  return probe.fourthSize == 6 && !probe.symmetricMatrix;
}

std::string vorn::DiffusionIOMimeTypes::UnmarkedSixVolumeNote(const std::string &path)
{
  return path + " is a 4-D image of 6 volumes without NIfTI's symmetric-matrix intent: SH coefficients of order 2 "
                "and MRtrix3's tensors (dwi2tensor's, in the order xx, yy, zz, xy, xz, yz) are stored alike, so "
                "nothing in the file tells which it holds and it is read as SH coefficients";
}

// ---- tensors ----

vorn::DiffusionIOMimeTypes::TensorImageMimeType::TensorImageMimeType() : CustomMimeType(DTI_MIMETYPE_NAME())
{
  SetCategory("Tensor Image");
  SetComment("Diffusion Tensor Image");
  AddExtension("dti");
}

bool vorn::DiffusionIOMimeTypes::TensorImageMimeType::AppliesTo(const std::string &path) const
{
  return MatchesExtension(path) || IsSymmetricMatrixNifti(path);
}

vorn::DiffusionIOMimeTypes::TensorImageMimeType *vorn::DiffusionIOMimeTypes::TensorImageMimeType::Clone() const
{
  return new TensorImageMimeType(*this);
}

vorn::DiffusionIOMimeTypes::TensorImageMimeType vorn::DiffusionIOMimeTypes::DTI_MIMETYPE()
{
  return TensorImageMimeType();
}

vorn::CustomMimeType vorn::DiffusionIOMimeTypes::ODF_MIMETYPE()
{
  CustomMimeType mimeType(ODF_MIMETYPE_NAME());
  mimeType.SetCategory("ODF Image");
  mimeType.SetComment("Diffusion ODF Image");
  mimeType.AddExtension("odf");
  mimeType.AddExtension("qbi");
  return mimeType;
}

vorn::DiffusionIOMimeTypes::SHImageMimeType vorn::DiffusionIOMimeTypes::SH_MIMETYPE()
{
  return SHImageMimeType();
}

vorn::DiffusionIOMimeTypes::PeakImageMimeType vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE()
{
  return PeakImageMimeType();
}

std::string vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_NAME()
{
  static const std::string name = "DT_IMAGE";
  return name;
}

std::string vorn::DiffusionIOMimeTypes::ODF_MIMETYPE_NAME()
{
  static const std::string name = "ODF_IMAGE";
  return name;
}

std::string vorn::DiffusionIOMimeTypes::SH_MIMETYPE_NAME()
{
  static const std::string name = "SH_IMAGE";
  return name;
}

std::string vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE_NAME()
{
  static const std::string name = "ODF_PEAKS";
  return name;
}

std::string vorn::DiffusionIOMimeTypes::DTI_MIMETYPE_DESCRIPTION()
{
  static const std::string description = "Diffusion Tensor Image";
  return description;
}

std::string vorn::DiffusionIOMimeTypes::ODF_MIMETYPE_DESCRIPTION()
{
  static const std::string description = "ODF Image";
  return description;
}

std::string vorn::DiffusionIOMimeTypes::SH_MIMETYPE_DESCRIPTION()
{
  static const std::string description = "SH Image";
  return description;
}

std::string vorn::DiffusionIOMimeTypes::PEAK_MIMETYPE_DESCRIPTION()
{
  static const std::string description = "Peak Image";
  return description;
}

std::vector<vorn::CustomMimeType *> vorn::DiffusionIOMimeTypes::Get()
{
  return {DTI_MIMETYPE().Clone(), ODF_MIMETYPE().Clone(), SH_MIMETYPE().Clone(), PEAK_MIMETYPE().Clone()};
}
