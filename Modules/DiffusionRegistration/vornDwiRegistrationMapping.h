#ifndef vornDwiRegistrationMapping_h
#define vornDwiRegistrationMapping_h

#include "vornCVNRegistrationWrapper.h"
#include "vornImage.h"

#include <string>

namespace vorn
{
  /** A DWI mapped through a registration volume by volume onto a grid
   *  (linear interpolation, 0 outside): the volumes composed in channel
   *  order into a new DWI (its buffer taken over, not copied) that gets the
   *  input's properties except the original directions, its gradient
   *  directions turned by the rotation part of the direct affine. Without an
   *  affine form it throws vorn::Exception "<operation>: The registration
   *  has no affine matrix." before anything is mapped. */
  Image::Pointer MapDwiVolumes(Image *dwi,
                               const CVNRegistrationWrapper *registration,
                               const BaseGeometry *grid,
                               const std::string &operation);

  /** Turns the gradient directions of a DWI by the rotation part of the
   *  registration's direct affine; throws as above without one. */
  void TurnDwiGradients(Image *dwi, const CVNRegistrationWrapper *registration, const std::string &operation);

  /** A DWI placed by the registration without resampling: a copy whose
   *  geometry is the direct affine composed with its own, with the input's
   *  properties except the original directions and its gradient directions
   *  turned with it (TurnDwiGradients). The original directions ran along the
   *  old voxel axes or under the file's frame, so they would no longer give
   *  the world directions; InitializeImage, which the caller runs, derives
   *  them anew. Throws as above without an affine. */
  Image::Pointer RefineDwiGeometry(Image *dwi, const CVNRegistrationWrapper *registration, const std::string &operation);
} // namespace vorn

#endif
