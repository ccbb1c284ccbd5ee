/*
 * Builds the matrix that turns one direction onto another by way of a half-angle quaternion, with
 * helpers to normalise and rotate vectors.
 */
#include "vornRotationTowards.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn
{
  itk::Vector<double, 3> NormalizedOrUnchanged(const itk::Vector<double, 3> &v)
  {
    const double norm = v.GetNorm();
    // Dividing a zero vector by its norm would give NaN.
    if (norm < std::numeric_limits<double>::epsilon())
      return v;
    return v / norm;
  }

  itk::Vector<double, 3> Rotate(const vnl_matrix_fixed<double, 3, 3> &r, const itk::Vector<double, 3> &v)
  {
    itk::Vector<double, 3> result;
    for (unsigned int i = 0; i < 3; ++i)
      result[i] = r(i, 0) * v[0] + r(i, 1) * v[1] + r(i, 2) * v[2];
    return result;
  }

  vnl_matrix_fixed<double, 3, 3> RotationTowards(const itk::Vector<double, 3> &from, const itk::Vector<double, 3> &to)
  {
    // For parallel or opposite directions the cross product is zero and so is the axis. Only w is
    // then left, and normalising makes it 1, which is the identity.
    const itk::Vector<double, 3> axis = NormalizedOrUnchanged(itk::CrossProduct(from, to));
    const double angle = std::acos(std::clamp(static_cast<double>(from * to), -1.0, 1.0));
    // From (1, 0, 0) to (0, 1, 0), z and w are both 0.707, so r(1, 0) is 1 and r(0, 0) is 0: x
    // lands on y.
    const double s = std::sin(angle / 2);
    double x = axis[0] * s, y = axis[1] * s, z = axis[2] * s, w = std::cos(angle / 2);
    const double norm = std::sqrt(x * x + y * y + z * z + w * w);
    vnl_matrix_fixed<double, 3, 3> r;
    r.set_identity();
    if (norm == 0)
      return r;
    x /= norm;
    y /= norm;
    z /= norm;
    w /= norm;
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - z * w);
    r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w);
    r(2, 1) = 2 * (y * z + x * w);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
  }
} // namespace vorn
