#ifndef vornDiffusionImageMimeTypes_h
#define vornDiffusionImageMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>
#include <vector>

namespace vorn
{
  /** The three file routes into a DWI: NRRD, NIfTI (with FSL side files or a
   *  Bruker method file) and DICOM. Names and description are what the
   *  command-line programs use to pick the DWI readers and writers. */
  /** The option of every DWI reader that rotates the gradients by the
   *  image's direction. */
  constexpr char DiffusionImageApplyRotationOption[] = "Apply image rotation to gradients";

  class DiffusionImageMimeTypes
  {
  public:
    class DiffusionImageNrrdMimeType : public CustomMimeType
    {
    public:
      DiffusionImageNrrdMimeType();
      /** Extension match; an existing file must also carry a text key
       *  containing "modality" whose value contains "DWMRI". */
      bool AppliesTo(const std::string &path) const override;
      DiffusionImageNrrdMimeType *Clone() const override;
    };

    class DiffusionImageNiftiMimeType : public CustomMimeType
    {
    public:
      DiffusionImageNiftiMimeType();
      /** A Bruker 2dseq file with a method file two levels up, or a NIfTI file
       *  (".nii" or ".nii.gz" at the end of its name, whatever dots its stem
       *  holds) with FSL side files of its stem beside it (a pair of one
       *  spelling); an existing NIfTI file without them is no DWI. */
      bool AppliesTo(const std::string &path) const override;
      DiffusionImageNiftiMimeType *Clone() const override;
    };

    class DiffusionImageDicomMimeType : public CustomMimeType
    {
    public:
      DiffusionImageDicomMimeType();
      /** A DICOM file (any name) with an Image Type and a Series Description,
       *  the first containing "DIFFUSION" or the second "diff" or "DWI". */
      bool AppliesTo(const std::string &path) const override;
      DiffusionImageDicomMimeType *Clone() const override;
    };

    static std::string DWI_NRRD_MIMETYPE_NAME();
    static std::string DWI_NIFTI_MIMETYPE_NAME();
    static std::string DWI_DICOM_MIMETYPE_NAME();

    static std::string DWI_NRRD_MIMETYPE_DESCRIPTION();
    static std::string DWI_NIFTI_MIMETYPE_DESCRIPTION();
    static std::string DWI_DICOM_MIMETYPE_DESCRIPTION();

    static DiffusionImageNrrdMimeType DWI_NRRD_MIMETYPE();
    static DiffusionImageNiftiMimeType DWI_NIFTI_MIMETYPE();
    static DiffusionImageDicomMimeType DWI_DICOM_MIMETYPE();

    /** New copies in the order NRRD, NIfTI, DICOM; the caller owns them. */
    static std::vector<CustomMimeType *> Get();
  };
} // namespace vorn

#endif
