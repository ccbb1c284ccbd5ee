/*
 * Describes the NIfTI, NRRD and MetaImage formats as mime types and turns a mime type's name back
 * into a new ITK image IO. The same name functions serve both directions, so a renamed type is
 * still found. A format added to the list needs its own branch in the lookup as well.
 */
#include "vornIOMimeTypes.h"

#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

namespace
{
  // Extensions are given here without the leading dot, unlike those HasFileExtension takes.
  vorn::CustomMimeType Generic(const std::string &name,
                               const std::string &comment,
                               std::initializer_list<const char *> extensions)
  {
    vorn::CustomMimeType mimeType(name);
    mimeType.SetCategory(vorn::IOMimeTypes::CATEGORY_IMAGES());
    mimeType.SetComment(comment);
    for (const char *extension : extensions)
      mimeType.AddExtension(extension);
    return mimeType;
  }
} // namespace

std::string vorn::IOMimeTypes::DEFAULT_BASE_NAME()
{
  // Built on the first call, so the names derived from it do not depend on the order of static
  // initialization.
  static const std::string name = "application/vnd.vorn";
  return name;
}

std::string vorn::IOMimeTypes::CATEGORY_IMAGES()
{
  static const std::string category = "Images";
  return category;
}

std::string vorn::IOMimeTypes::NIFTI_MIMETYPE_NAME()
{
  // Gives "application/vnd.vorn.nii.gz", which stands for plain ".nii" files too.
  static const std::string name = DEFAULT_BASE_NAME() + ".nii.gz";
  return name;
}

std::string vorn::IOMimeTypes::NRRD_MIMETYPE_NAME()
{
  static const std::string name = DEFAULT_BASE_NAME() + ".nrrd";
  return name;
}

std::string vorn::IOMimeTypes::METAIMAGE_MIMETYPE_NAME()
{
  static const std::string name = DEFAULT_BASE_NAME() + ".mha";
  return name;
}

vorn::CustomMimeType vorn::IOMimeTypes::NIFTI_MIMETYPE()
{
  return Generic(NIFTI_MIMETYPE_NAME(), "NIfTI image", {"nii.gz", "nii"});
}

vorn::CustomMimeType vorn::IOMimeTypes::NRRD_MIMETYPE()
{
  return Generic(NRRD_MIMETYPE_NAME(), "NRRD image", {"nrrd", "nhdr"});
}

vorn::CustomMimeType vorn::IOMimeTypes::METAIMAGE_MIMETYPE()
{
  return Generic(METAIMAGE_MIMETYPE_NAME(), "MetaImage", {"mha", "mhd"});
}

std::vector<vorn::CustomMimeType> vorn::IOMimeTypes::GetGenericImageMimeTypes()
{
  return {NIFTI_MIMETYPE(), NRRD_MIMETYPE(), METAIMAGE_MIMETYPE()};
}

itk::ImageIOBase::Pointer vorn::IOMimeTypes::CreateItkImageIO(const std::string &mimeTypeName)
{
  if (mimeTypeName == NIFTI_MIMETYPE_NAME())
    return itk::NiftiImageIO::New().GetPointer();
  if (mimeTypeName == NRRD_MIMETYPE_NAME())
    return itk::NrrdImageIO::New().GetPointer();
  if (mimeTypeName == METAIMAGE_MIMETYPE_NAME())
    return itk::MetaImageIO::New().GetPointer();
  // Names are compared exactly, case included; any other name gives null, which callers must check
  // for.
  return nullptr;
}
