#include "vornDiffusionImageMimeTypes.h"

#include "vornDiffusionImageDicomCodec.h"
#include "vornDiffusionImageFileChecks.h"
#include "vornLog.h"
#include "vornNrrdHeaderCheck.h"

#include <itkBruker2dseqImageIO.h>
#include <itksys/SystemTools.hxx>

#include <cstring>
#include <fstream>

namespace
{
  const std::string &Category()
  {
    static const std::string category = "Diffusion Weighted Images";
    return category;
  }

  /** "DICM" after the 128-byte preamble; or, in a file without the preamble,
   *  a first data element of a group up to 0008 in either byte order (the
   *  elements of a data set are in ascending order, so one that holds the
   *  Image Type (0008,0008) starts so). */
  bool StartsLikeDicom(std::istream &file)
  {
    char head[132];
    file.read(head, sizeof head);
    const std::streamsize count = file.gcount();
    if (count == sizeof head && std::memcmp(head + 128, "DICM", 4) == 0)
      return true;
    if (count < 2)
      return false;
    const unsigned char first = static_cast<unsigned char>(head[0]);
    const unsigned char second = static_cast<unsigned char>(head[1]);
    auto early = [](unsigned group) { return group >= 0x0002 && group <= 0x0008 && group % 2 == 0; };
    return early(first | second << 8u) || early(first << 8u | second);
  }
} // namespace

// NRRD

vorn::DiffusionImageMimeTypes::DiffusionImageNrrdMimeType::DiffusionImageNrrdMimeType()
  : CustomMimeType(DWI_NRRD_MIMETYPE_NAME())
{
  SetCategory(Category());
  SetComment("nrrd dMRI");
  AddExtension("dwi");
  AddExtension("nrrd");
  // A detached header: a DWI when its keys say so, like a ".nrrd".
  AddExtension("nhdr");
}

bool vorn::DiffusionImageMimeTypes::DiffusionImageNrrdMimeType::AppliesTo(const std::string &path) const
{
  const bool canRead = CustomMimeType::AppliesTo(path);
  // A file about to be written is judged by its name.
  if (!itksys::SystemTools::FileExists(path))
    return canRead;

  // The header's keys, read by the toolkit's own NRRD parser: a damaged
  // header must not reach ITK's before the reader's checks have seen it.
  const NrrdHeaderFields header = NrrdHeaderFields::Read(path);
  if (!header.IsNrrd())
    return canRead;
  for (const auto &key : header.Keys())
    if (key.first.find("modality") != std::string::npos && key.second.find("DWMRI") != std::string::npos)
      return canRead;
  return false;
}

vorn::DiffusionImageMimeTypes::DiffusionImageNrrdMimeType *
vorn::DiffusionImageMimeTypes::DiffusionImageNrrdMimeType::Clone() const
{
  return new DiffusionImageNrrdMimeType(*this);
}

// NIfTI

vorn::DiffusionImageMimeTypes::DiffusionImageNiftiMimeType::DiffusionImageNiftiMimeType()
  : CustomMimeType(DWI_NIFTI_MIMETYPE_NAME())
{
  SetCategory(Category());
  SetComment("nifti dMRI");
  AddExtension("nii.gz");
  AddExtension("nii");
}

bool vorn::DiffusionImageMimeTypes::DiffusionImageNiftiMimeType::AppliesTo(const std::string &path) const
{
  const bool canRead = CustomMimeType::AppliesTo(path);
  if (!itksys::SystemTools::FileExists(path))
    return canRead;

  // The extension from the end of the name, as the reader and writer take it:
  // sub.v2.nii.gz is a NIfTI file with the stem sub.v2 and, like any NIfTI
  // file, a DWI only with its gradient files beside it (an SH or scalar image
  // such as sub.qball.nii.gz is not).
  const std::string ext = DiffusionImageFileChecks::LowerExtension(*this, path);
  const DiffusionImageFileChecks::SideFileStem names = DiffusionImageFileChecks::FslSideFileStem(*this, path);

  auto bruker = itk::Bruker2dseqImageIO::New();
  if (ext.empty() && bruker->CanReadFile(path.c_str()) &&
      itksys::SystemTools::FileExists(itksys::SystemTools::GetFilenamePath(path) + "/../../method"))
    return true;

  if (ext != ".nii" && ext != ".nii.gz")
    return canRead;

  const std::string &stem = names.stem;
  const std::string &dir = names.folder;
  auto exists = [](const std::string &p) { return itksys::SystemTools::FileExists(p, true); };
  if (exists(stem + ".bvec") && exists(stem + ".bval"))
    return canRead;
  if (exists(stem + ".bvecs") && exists(stem + ".bvals"))
    return canRead;
  if (names.name == "data" && exists(dir + "bvec") && exists(dir + "bval"))
    return canRead;
  if (names.name == "data" && exists(dir + "bvecs") && exists(dir + "bvals"))
    return canRead;
  return false;
}

vorn::DiffusionImageMimeTypes::DiffusionImageNiftiMimeType *
vorn::DiffusionImageMimeTypes::DiffusionImageNiftiMimeType::Clone() const
{
  return new DiffusionImageNiftiMimeType(*this);
}

// DICOM

vorn::DiffusionImageMimeTypes::DiffusionImageDicomMimeType::DiffusionImageDicomMimeType()
  : CustomMimeType(DWI_DICOM_MIMETYPE_NAME())
{
  SetCategory(Category());
  SetComment("Diffusion Weighted Images");
  for (const char *extension : {"gdcm", "dcm", "DCM", "dc3", "DC3", "ima", "img"})
    AddExtension(extension);
}

bool vorn::DiffusionImageMimeTypes::DiffusionImageDicomMimeType::AppliesTo(const std::string &path) const
{
  // Decided by content, whatever the file is called. The content test needs
  // the DICOM toolkits: only a file with a DICOM extension or a DICOM start
  // is handed to it, so that looking at any other file never loads them.
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return false;
  if (!CustomMimeType::AppliesTo(path) && !StartsLikeDicom(file))
    return false;
  return GetDiffusionImageDicomCodec().isDiffusionDicomFile(path);
}

vorn::DiffusionImageMimeTypes::DiffusionImageDicomMimeType *
vorn::DiffusionImageMimeTypes::DiffusionImageDicomMimeType::Clone() const
{
  return new DiffusionImageDicomMimeType(*this);
}

// Names and instances

std::string vorn::DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_NAME()
{
  static const std::string name = "DWI_NRRD";
  return name;
}

std::string vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_NAME()
{
  static const std::string name = "DWI_NIFTI";
  return name;
}

std::string vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_NAME()
{
  static const std::string name = "DWI_DICOM";
  return name;
}

std::string vorn::DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_DESCRIPTION()
{
  return Category();
}

std::string vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION()
{
  return Category();
}

std::string vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_DESCRIPTION()
{
  return Category();
}

vorn::DiffusionImageMimeTypes::DiffusionImageNrrdMimeType vorn::DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE()
{
  return DiffusionImageNrrdMimeType();
}

vorn::DiffusionImageMimeTypes::DiffusionImageNiftiMimeType vorn::DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE()
{
  return DiffusionImageNiftiMimeType();
}

vorn::DiffusionImageMimeTypes::DiffusionImageDicomMimeType vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE()
{
  return DiffusionImageDicomMimeType();
}

std::vector<vorn::CustomMimeType *> vorn::DiffusionImageMimeTypes::Get()
{
  return {DWI_NRRD_MIMETYPE().Clone(), DWI_NIFTI_MIMETYPE().Clone(), DWI_DICOM_MIMETYPE().Clone()};
}
