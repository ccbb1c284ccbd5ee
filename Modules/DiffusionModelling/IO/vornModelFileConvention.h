#ifndef vornModelFileConvention_h
#define vornModelFileConvention_h

#include "vornShConvention.h"

#include <itkImage.h>
#include <itkImageIOBase.h>
#include <itkVectorImage.h>

#include <string>
#include <vector>

namespace vorn
{
  /** How the model files shared with other tools store directions.
   *
   *  In memory every SH coefficient and peak vector is a world direction in
   *  LPS, whatever the image's direction matrix. NRRD files (".shi", ".peak",
   *  ".nrrd") keep those values as they are. NIfTI files follow MRtrix3, so
   *  that its commands and ours read each other's SH and peak images: their
   *  directions are world RAS (x and y negated), and its SH basis is the
   *  orthonormal one with the Condon-Shortley phase. For coefficients of the
   *  MRtrix-style basis the change of frame ((-1)^m) and that phase ((-1)^m
   *  again) cancel, leaving the factor 1/sqrt(2) on every m != 0 coefficient
   *  on the way out (sqrt(2) on the way in); coefficients of the FSL-style
   *  basis only change frame. */
  class ModelFileConvention
  {
  public:
    using ScalarImage4DType = itk::Image<float, 4>;
    /** A peak image as NRRD stores it: a 3-D image in LPS space whose values
     *  per voxel lie along a list axis (the fastest), as NRRD DWIs do. */
    using ListAxisImageType = itk::VectorImage<float, 3>;

    /** True when io is ITK's NIfTI image IO. */
    static bool IsNifti(const itk::ImageIOBase *io);

    /** True when `path` names a NIfTI file by its extension (vorn::FileExtension:
     *  .nii, .nii.gz, or an .hdr/.img pair), whatever its case. */
    static bool IsNiftiName(const std::string &path);

    /** The factor by which coefficient j (index l(l+1)/2 + m) of `count`
     *  coefficients is multiplied on its way from memory into a NIfTI file;
     *  a file's values are divided by it on the way in. */
    static std::vector<double> ShNiftiFactors(unsigned int count, ShConvention::SH_CONVENTION convention);

    /** Multiplies volume j of the coefficient axis (the fourth) by
     *  factors[j], or divides by it when `intoMemory`. */
    static void ScaleCoefficients(ScalarImage4DType *image, const std::vector<double> &factors, bool intoMemory);

    /** Negates the x and y component of every peak vector (three values per
     *  peak along the fourth axis): LPS to RAS and back. */
    static void SwapLpsRas(ScalarImage4DType *peaks);

    /** Sets every peak vector with a component that is not finite to the zero
     *  vector: MRtrix3 fills the peaks a voxel does not have with NaN, the
     *  toolkit marks them by a vector shorter than 0.001. */
    static void ZeroAbsentPeaks(ScalarImage4DType *peaks);

    /** The 4-D image (values along the fourth axis) as a 3-D image with the
     *  values along a list axis, and back: same grid, same values. */
    static ListAxisImageType::Pointer ToListAxis(const ScalarImage4DType *image);
    static ScalarImage4DType::Pointer FromListAxis(const ListAxisImageType *image);

    ModelFileConvention() = delete;
  };
} // namespace vorn

#endif
