#ifndef vornRotationTowards_h
#define vornRotationTowards_h

#include <itkVector.h>
#include <vnl/vnl_matrix_fixed.h>

namespace vorn
{
  /** The rotation that carries direction `from` onto direction `to` (both
   *  unit vectors or zero): the angle acos(from . to), the argument clamped to
   *  [-1, 1] so that two equal directions that normalising left a rounding
   *  apart still give the identity, about the normalised axis from x to, as a
   *  normalised unit quaternion's matrix. Parallel, opposite or zero
   *  directions give the identity. */
  vnl_matrix_fixed<double, 3, 3> RotationTowards(const itk::Vector<double, 3> &from, const itk::Vector<double, 3> &to);

  /** The unit length vector of v; a vector shorter than the double epsilon
   *  stays unchanged. */
  itk::Vector<double, 3> NormalizedOrUnchanged(const itk::Vector<double, 3> &v);

  /** r * v. */
  itk::Vector<double, 3> Rotate(const vnl_matrix_fixed<double, 3, 3> &r, const itk::Vector<double, 3> &v);
} // namespace vorn

#endif
