#include "vornDiffusionIOMimeTypes.h"

#include "vornFileExtension.h"
#include "vornImageIOGeometryCheck.h"
#include "vornNiftiHeader.h"

#include <itkMetaDataObject.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>
#include <itksys/SystemTools.hxx>

namespace
{
  bool IsShCoefficientCount(long n)
  {
    return n == 6 || n == 15 || n == 28 || n == 45 || n == 66 || n == 91;
  }

  /** The fourth size from the NRRD probe, then the NIfTI probe, as one test
   *  needs it; a probe that throws counts as failed (a damaged header must not
   *  break the registry's question which types apply). */
  long ProbeQuietly(const std::string &path, bool nrrd)
  {
    try
    {
      return vorn::DiffusionIOMimeTypes::ProbeFourthSize(path, nrrd);
    }
    catch (...)
    {
      return -1;
    }
  }

  /** The values per voxel of a 3-D NRRD image marked as peaks whose values
   *  lie along a list axis (the peak writer's layout), or -1; one header read. */
  long ProbeMarkedListAxisQuietly(const std::string &path)
  {
    try
    {
      auto io = itk::NrrdImageIO::New();
      if (!io->CanReadFile(path.c_str()))
        return -1;
      vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
      std::string content;
      if (io->GetNumberOfDimensions() != 3 || io->GetNumberOfComponents() < 2 ||
          !itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "NRRD_content", content) ||
          content != vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT())
        return -1;
      return static_cast<long>(io->GetNumberOfComponents());
    }
    catch (...)
    {
      return -1;
    }
  }
} // namespace

long vorn::DiffusionIOMimeTypes::ProbeFourthSize(const std::string &path, bool nrrd)
{
  itk::ImageIOBase::Pointer io;
  if (nrrd)
    io = itk::NrrdImageIO::New();
  else
    io = itk::NiftiImageIO::New();
  if (!io->CanReadFile(path.c_str()))
    return -1;
  vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
  if (io->GetPixelType() != itk::IOPixelEnum::SCALAR || io->GetNumberOfDimensions() != 4)
    return -1;
  return static_cast<long>(io->GetDimensions(3));
}

std::string vorn::DiffusionIOMimeTypes::PEAK_NRRD_CONTENT()
{
  static const std::string content = "peaks";
  return content;
}

bool vorn::DiffusionIOMimeTypes::IsMarkedAsPeakImage(const std::string &path)
{
  try
  {
    auto io = itk::NrrdImageIO::New();
    if (!io->CanReadFile(path.c_str()))
      return false;
    vorn::ImageIOGeometryCheck::ReadImageInformation(io, path);
    std::string content;
    return itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "NRRD_content", content) &&
           content == PEAK_NRRD_CONTENT();
  }
  catch (...)
  {
    return false;
  }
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
  const long nrrdSize = ProbeQuietly(path, true);
  if (nrrdSize >= 0)
    return IsShCoefficientCount(nrrdSize) && !(nrrdSize % 3 == 0 && IsMarkedAsPeakImage(path));
  // Six volumes marked as a symmetric matrix are a tensor image.
  return IsShCoefficientCount(ProbeQuietly(path, false)) && !IsSymmetricMatrixNifti(path);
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
  const long nrrdSize = ProbeQuietly(path, true);
  if (nrrdSize > 0 && nrrdSize % 3 == 0)
    return true;
  // The NRRD layout of the peak writer: values along a list axis, marked.
  const long listSize = ProbeMarkedListAxisQuietly(path);
  if (listSize > 0 && listSize % 3 == 0)
    return true;
  const long niftiSize = ProbeQuietly(path, false);
  return niftiSize > 0 && niftiSize % 3 == 0 && !IsSymmetricMatrixNifti(path);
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
    const NiftiHeaderBytes read = ReadNiftiHeader(path);
    return read.fields != nullptr && read.Header().IntentCode() == NIFTI_INTENT_SYMMATRIX;
  }
  catch (...)
  {
    return false;
  }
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
