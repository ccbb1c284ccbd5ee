/*
 * Takes the rotation out of affine matrices and applies it to the gradient directions of a DWI.
 * Both CorrectDirections overloads read the present directions, build a new container through
 * GetRotationComponent and store it on the image as their last step. The list overload finds the
 * reference volume from the image's own b-value map, so the caller must have left out the same
 * volume when filling the list.
 */
#include "vornDiffusionImageCorrectionFilter.h"

#include "vornDiffusionPropertyHelper.h"
#include "vornException.h"

#include <vnl/algo/vnl_symmetric_eigensystem.h>
#include <vnl/vnl_det.h>
#include <vnl/vnl_inverse.h>

#include <cmath>

vorn::DiffusionImageCorrectionFilter::DiffusionImageCorrectionFilter() = default;

vorn::DiffusionImageCorrectionFilter::~DiffusionImageCorrectionFilter() = default;

vorn::DiffusionImageCorrectionFilter::MatrixType
vorn::DiffusionImageCorrectionFilter::GetRotationComponent(const MatrixType &matrix)
{
  // A singular or broken matrix would give a rotation of zeros or NaNs, which
  // would then be stored as valid directions.
  double norm2 = 0.0;
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
    {
      if (!std::isfinite(matrix(i, j)))
        vornThrow() << "DiffusionImageCorrectionFilter: the matrix holds a value that is not a finite number.";
      norm2 += matrix(i, j) * matrix(i, j);
    }
  const double norm = std::sqrt(norm2);
  // The determinant grows with the cube of the matrix scale, so the limit does too: 0.001 times
  // the identity passes (1e-9 against about 5e-21). The negated comparison also rejects a zero
  // matrix and a norm that overflowed.
  if (!(std::abs(vnl_det(matrix)) > 1e-12 * norm * norm * norm))
    vornThrow() << "DiffusionImageCorrectionFilter: the matrix is singular; it has no rotation part.";

  const vnl_matrix<double> a = (matrix * matrix.transpose()).as_matrix();
  vnl_matrix<double> v(3, 3);
  vnl_vector<double> lambda(3);
  if (!vnl_symmetric_eigensystem_compute(a, v, lambda))
    vornThrow() << "DiffusionImageCorrectionFilter: the eigensystem of the matrix could not be solved.";

  MatrixType eigenvectors(v.data_block());
  MatrixType roots;
  roots.fill(0.0);
  for (unsigned int k = 0; k < 3; ++k)
    roots(k, k) = std::sqrt(lambda[k]);
  // S is the symmetric root of M Mt: for M = diag(2, 1, 1) R the eigenvalues are 4, 1, 1, the
  // roots 2, 1, 1, and inverse(S) * M leaves R. An eigenvalue rounded below zero gives a NaN root,
  // which the last check catches.
  const MatrixType s = eigenvectors * roots * vnl_inverse(eigenvectors);
  const MatrixType rotation = vnl_inverse(s) * matrix;
  for (unsigned int i = 0; i < 3; ++i)
    for (unsigned int j = 0; j < 3; ++j)
      if (!std::isfinite(rotation(i, j)))
        vornThrow() << "DiffusionImageCorrectionFilter: the rotation part of the matrix is not finite.";
  return rotation;
}

namespace
{
  const vorn::GradientDirectionsContainerType *RequireDirections(const vorn::Image *image)
  {
    if (image == nullptr)
      vornThrow() << " No diffusion image given! ";
    const auto *directions = vorn::DiffusionPropertyHelper::GetGradientContainer(image);
    if (directions == nullptr)
      vornThrow() << "DiffusionImageCorrectionFilter: the image has no gradient directions.";
    return directions;
  }
} // namespace

void vorn::DiffusionImageCorrectionFilter::CorrectDirections(const TransformMatrixListType &matrices)
{
  const auto *directions = RequireDirections(m_Image);
  const BValueMapType bValues = DiffusionPropertyHelper::GetBValueMap(m_Image);
  if (bValues.empty() || bValues.begin()->second.empty())
    vornThrow() << "DiffusionImageCorrectionFilter: the image has no b-value map, so there is no reference volume.";
  const unsigned int reference = bValues.begin()->second.front();

  auto corrected = GradientDirectionsContainerType::New();
  std::size_t k = 0;
  for (unsigned int i = 0; i < directions->Size(); ++i)
  {
    const GradientDirectionType &direction = directions->ElementAt(i);
    if (i == reference)
    {
      corrected->InsertElement(i, direction);
      continue;
    }
    // k counts the volumes without the reference: with reference 0, matrix 0 turns direction 1.
    // at() throws on a short list while the new set is still local.
    const MatrixType rotation = GetRotationComponent(matrices.at(k));
    corrected->InsertElement(i, rotation * direction);
    ++k;
  }
  DiffusionPropertyHelper::SetGradientContainer(m_Image, corrected.GetPointer());
}

void vorn::DiffusionImageCorrectionFilter::CorrectDirections(const MatrixType &matrix)
{
  const auto *directions = RequireDirections(m_Image);
  const MatrixType rotation = GetRotationComponent(matrix);
  auto corrected = GradientDirectionsContainerType::New();
  // Zero directions of unweighted volumes stay zero under the rotation.
  for (unsigned int i = 0; i < directions->Size(); ++i)
    corrected->InsertElement(i, rotation * directions->ElementAt(i));
  DiffusionPropertyHelper::SetGradientContainer(m_Image, corrected.GetPointer());
}
