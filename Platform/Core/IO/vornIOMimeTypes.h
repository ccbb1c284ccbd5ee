#ifndef vornIOMimeTypes_h
#define vornIOMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>
#include <vector>

namespace itk
{
  class ImageIOBase;
  template <typename T>
  class SmartPointer;
} // namespace itk

namespace vorn
{
  /** Names shared by the mime types of the toolkit and its modules, and the
   *  core's generic image file types. */
  class IOMimeTypes
  {
  public:
    /** "application/vnd.vorn": the prefix of the toolkit's own mime-type names. */
    static std::string DEFAULT_BASE_NAME();

    /** The category of the generic image types: "Images". */
    static std::string CATEGORY_IMAGES();

    /** The generic image types, read and written through ITK's image IO:
     *  NIfTI (base name + ".nii.gz"; extensions "nii.gz", "nii"), NRRD
     *  (".nrrd"; "nrrd", "nhdr") and MetaImage (".mha"; "mha", "mhd"). The
     *  core registers them below every module's types, so a module type that
     *  accepts a file comes first. */
    static std::string NIFTI_MIMETYPE_NAME();
    static std::string NRRD_MIMETYPE_NAME();
    static std::string METAIMAGE_MIMETYPE_NAME();
    static CustomMimeType NIFTI_MIMETYPE();
    static CustomMimeType NRRD_MIMETYPE();
    static CustomMimeType METAIMAGE_MIMETYPE();

    /** The three generic image types, NIfTI, NRRD, MetaImage. */
    static std::vector<CustomMimeType> GetGenericImageMimeTypes();

    /** A new ITK image IO for the files of a generic image type (NIfTI, NRRD
     *  or MetaImage IO); null for any other name. */
    static itk::SmartPointer<itk::ImageIOBase> CreateItkImageIO(const std::string &mimeTypeName);
  };
} // namespace vorn

#endif
