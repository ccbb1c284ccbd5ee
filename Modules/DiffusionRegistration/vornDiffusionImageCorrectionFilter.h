#ifndef vornDiffusionImageCorrectionFilter_h
#define vornDiffusionImageCorrectionFilter_h

#include "vornImageSource.h"

#include <vnl/vnl_matrix_fixed.h>

#include <vector>

namespace vorn
{
  /** Turns the gradient directions of a DWI with the rotation part of affine
   *  matrices, after its volumes were moved: one matrix per volume (head-motion
   *  correction; the reference volume keeps its direction) or one matrix for
   *  the whole image (every direction turns, the reference's included).
   *
   *  Only "DWMRI.GradientDirections" of the image changes, in place, and only
   *  once the whole new set is computed: a call that throws changes nothing.
   *  Callers that need the derived properties refreshed call
   *  DiffusionPropertyHelper::InitializeImage themselves. No Update() step. */
  class DiffusionImageCorrectionFilter : public ImageSource
  {
  public:
    vornClassMacro(DiffusionImageCorrectionFilter, ImageSource);
    itkNewMacro(Self);

    using MatrixType = vnl_matrix_fixed<double, 3, 3>;
    using TransformMatrixListType = std::vector<MatrixType>;

    /** The DWI to correct (shared with the caller). */
    void SetImage(Image::Pointer image) { m_Image = image; }

    /** Matrix k turns the direction of the k-th volume after the reference
     *  volume is left out (the first volume of the lowest b-value). Further
     *  matrices are ignored; too few throw std::out_of_range. No image, no
     *  directions, an empty b-value map or a matrix without a rotation part
     *  throw vorn::Exception. */
    void CorrectDirections(const TransformMatrixListType &matrices);

    /** Turns every direction by the rotation part of one matrix. */
    void CorrectDirections(const MatrixType &matrix);

    /** R of the polar decomposition M = S R, S = (M Mt)^1/2 (a reflection
     *  stays a reflection). A matrix that is not finite or is singular
     *  (|det| at most 1e-12 of the cube of its Frobenius norm), or whose
     *  eigensystem cannot be solved, throws vorn::Exception. */
    static MatrixType GetRotationComponent(const MatrixType &matrix);

    void GenerateOutputInformation() override {}

  protected:
    DiffusionImageCorrectionFilter();
    ~DiffusionImageCorrectionFilter() override;

  private:
    Image::Pointer m_Image;

    DiffusionImageCorrectionFilter(const Self &) = delete;
    void operator=(const Self &) = delete;
  };
} // namespace vorn

#endif
