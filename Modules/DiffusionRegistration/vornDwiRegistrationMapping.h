#ifndef vornDwiRegistrationMapping_h
#define vornDwiRegistrationMapping_h

#include "vornCVNRegistrationWrapper.h"
#include "vornImage.h"
#include "vornNumericTypes.h"

#include <vnl/vnl_matrix_fixed.h>

#include <string>

namespace vorn
{
  /** The one way an image is moved by a transform, for the registration app,
   *  the registration view, the registration wrapper and the head-motion
   *  correction: its grid moves and the world vectors it holds turn with it.
   *
   *  World vectors are turned by the rotation part R of the affine matrix
   *  (DiffusionImageCorrectionFilter::GetRotationComponent): a DWI's gradient
   *  directions (one matrix for all, or one per volume for the head-motion
   *  correction), a tensor image's tensors (R T R^T), an SH image's function
   *  (f becomes f(R^T u), refitted in the image's own basis and order) and a
   *  peak image's peak vectors (R v). An ODF image (values on fixed world
   *  directions) is refused with vorn::Exception before anything is done:
   *  its SH image is what turns. Any other image holds no vectors. */

  using TurnMatrixType = vnl_matrix_fixed<double, 3, 3>;

  /** Whether the image holds world vectors (an ODF image included). */
  bool HoldsWorldVectors(const Image *image);

  /** Throws vorn::Exception "<operation>: an ODF image ..." for an image
   *  whose vectors cannot be turned here. */
  void RequireTurnableVectors(const Image *image, const std::string &operation);

  /** Turns the world vectors of image in place by the rotation part of
   *  matrix. A DWI loses its original directions (they belonged to the old
   *  grid or frame) and is initialised again, which derives them anew for its
   *  geometry. A peak image's lines are built again; a tensor or SH image's
   *  colour image, when one was built before, shows the turn after its
   *  ConstructRgbImage(). A matrix without a rotation part throws
   *  vorn::Exception before anything changes. */
  void TurnWorldVectors(Image *image, const TurnMatrixType &matrix);

  /** The per-volume form for a DWI whose volumes were moved one by one: the
   *  gradient direction of each volume but the reference (the first of the
   *  lowest b-value) turns by its own matrix, in that order. */
  void TurnWorldVectors(Image *dwi, const std::vector<TurnMatrixType> &matricesWithoutReference);

  /** A copy of image placed by the affine (world to world: moving space to
   *  target space) without resampling: its geometry is the affine composed
   *  with its own, its voxels are untouched, its world vectors turned. */
  Image::Pointer PlaceImage(const Image *image, const AffineTransform3D *affine);

  /** PlaceImage with the registration's direct affine. Without an affine
   *  form it throws vorn::Exception "<operation>: The registration has no
   *  affine matrix." before anything is changed. */
  Image::Pointer RefineImageGeometry(const Image *image,
                                     const CVNRegistrationWrapper *registration,
                                     const std::string &operation);

  /** The image resampled through the registration onto grid (null: the
   *  registration's target grid), 0 outside: a DWI volume by volume, a
   *  tensor, SH or peak image component by component (linear; peaks by
   *  nearest neighbour, since a peak and its negative are one fibre and their
   *  mean is none), any other image as the mapping helper maps it; then its
   *  world vectors turned by the rotation part of the direct affine. The
   *  result keeps the input's class and properties (a DWI's but its original
   *  directions). An image with world vectors throws as above without an
   *  affine, before anything is mapped. */
  Image::Pointer MapImage(const Image *image,
                          const CVNRegistrationWrapper *registration,
                          const BaseGeometry *grid,
                          const std::string &operation);
} // namespace vorn

#endif
