/*
 * Compares the angles between a figure's normal and three window normals and returns the index of
 * the window that fits best.
 */
#include "vornBestMatchingWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
  double Angle(const vorn::Vector3D &a, const vorn::Vector3D &b)
  {
    double dot = 0, aa = 0, bb = 0;
    for (unsigned int i = 0; i < 3; ++i)
    {
      dot += std::abs(a[i]) * std::abs(b[i]);
      aa += a[i] * a[i];
      bb += b[i] * b[i];
    }
    const double lengths = std::sqrt(aa) * std::sqrt(bb);
    // The negated test also catches NaN lengths. Since dot is never negative, real angles reach at
    // most pi/2, so pi ranks behind them all.
    if (!(lengths > 0))
      return M_PI;
    return std::acos(std::clamp(dot / lengths, -1.0, 1.0));
  }
} // namespace

int vorn::BestMatchingWindow(const Vector3D &figure,
                             const Vector3D &axial,
                             const Vector3D &sagittal,
                             const Vector3D &coronal)
{
  if (!(figure.GetNorm() > 0))
    return -1;
  const double a = Angle(figure, axial);
  const double s = Angle(figure, sagittal);
  const double c = Angle(figure, coronal);
  if (a < s && a < c)
    return 0;
  // With three equal angles neither test holds, and the result is 2.
  return c > s ? 1 : 2;
}
