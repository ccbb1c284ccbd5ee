#ifndef vornDiffusionIOMimeTypes_h
#define vornDiffusionIOMimeTypes_h

#include "vornCustomMimeType.h"

#include <string>
#include <vector>

namespace vorn
{
  /** The mime types of the model image files (tensor, ODF, SH, peak) and the
   *  descriptions by which apps prefer their readers. Static functions only. */
  class DiffusionIOMimeTypes
  {
  public:
    /** SH coefficient images: ".shi" by name, otherwise a scalar 4-D NRRD or
     *  NIfTI image whose fourth size is a coefficient count of an even order
     *  2 to 12 (6, 15, 28, 45, 66, 91). */
    class SHImageMimeType : public CustomMimeType
    {
    public:
      SHImageMimeType();
      bool AppliesTo(const std::string &path) const override;
      SHImageMimeType *Clone() const override;
    };

    /** Peak images: ".peak" by name, otherwise a scalar 4-D NRRD or NIfTI
     *  image whose fourth size is a multiple of 3, or a 3-D NRRD image marked
     *  as peaks (PEAK_NRRD_CONTENT) whose values per voxel, a multiple of 3,
     *  lie along a list axis (what the peak writer writes). A NIfTI file whose fourth
     *  size fits both (6, 15, 45 or 66 values) is offered as an SH image first
     *  (PEAK_RANKING), whatever the order in which the types were registered;
     *  an app that expects peaks names the peak reader and reads it as peaks. */
    class PeakImageMimeType : public CustomMimeType
    {
    public:
      PeakImageMimeType();
      bool AppliesTo(const std::string &path) const override;
      PeakImageMimeType *Clone() const override;
    };

    /** Tensor images: ".dti" by name, and a NIfTI file (".nii", ".nii.gz")
     *  whose intent is a symmetric matrix (NIFTI_INTENT_SYMMATRIX), as the
     *  tensor NIfTI writer writes them. Only ".dti" is its extension: a NIfTI
     *  name is written by the NIfTI writers. */
    class TensorImageMimeType : public CustomMimeType
    {
    public:
      TensorImageMimeType();
      bool AppliesTo(const std::string &path) const override;
      TensorImageMimeType *Clone() const override;
    };

    /** NIFTI_INTENT_SYMMATRIX: the intent code of a symmetric matrix per voxel. */
    static constexpr long NIFTI_INTENT_SYMMATRIX = 1005;

    /** Whether the file has a NIfTI name and a NIfTI header whose intent is
     *  NIFTI_INTENT_SYMMATRIX; false for any file that cannot be read. */
    static bool IsSymmetricMatrixNifti(const std::string &path);

    /** Whether the file has a NIfTI name and holds a scalar 4-D image of six
     *  volumes without that intent: SH coefficients of order 2 and MRtrix3's
     *  tensors (dwi2tensor) are stored so alike, and the SH type takes it. */
    static bool IsUnmarkedSixVolumeNifti(const std::string &path);

    /** For such a file, what it is and why it is read as SH coefficients:
     *  one clause that begins with the path and names no remedy. */
    static std::string UnmarkedSixVolumeNote(const std::string &path);

    static TensorImageMimeType DTI_MIMETYPE();
    static CustomMimeType ODF_MIMETYPE();
    static SHImageMimeType SH_MIMETYPE();
    static PeakImageMimeType PEAK_MIMETYPE();

    static std::string DTI_MIMETYPE_NAME();
    static std::string ODF_MIMETYPE_NAME();
    static std::string SH_MIMETYPE_NAME();
    static std::string PEAK_MIMETYPE_NAME();

    static std::string DTI_MIMETYPE_DESCRIPTION();
    static std::string ODF_MIMETYPE_DESCRIPTION();
    static std::string SH_MIMETYPE_DESCRIPTION();
    static std::string PEAK_MIMETYPE_DESCRIPTION();

    /** New copies of the four types (tensor, ODF, SH, peak); the caller owns
     *  them. */
    static std::vector<CustomMimeType *> Get();

    /** The NRRD "content" field of the peak images this toolkit writes. A
     *  fourth size of 6, 15, 45 or 66 fits an SH image as well as a peak
     *  image; a NRRD header with this content is a peak image, which the SH
     *  type does not take. */
    static std::string PEAK_NRRD_CONTENT();
    /** The ranking of the peak reader and writer (and so of their file type):
     *  below the other model types' 0, above the plain image types'. */
    static int PEAK_RANKING() { return -1; }
    static bool IsMarkedAsPeakImage(const std::string &path);

    DiffusionIOMimeTypes() = delete;
  };
} // namespace vorn

#endif
