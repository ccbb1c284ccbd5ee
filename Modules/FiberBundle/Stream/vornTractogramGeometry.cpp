/*
 * Builds a new geometry from six point bounds, judging each axis on its own so that one unusable
 * pair leaves the others intact.
 */
#include "vornTractogramGeometry.h"

#include <cmath>

vorn::Geometry3D::Pointer vorn::TractogramGeometry(const double *pointBounds)
{
  auto geometry = Geometry3D::New();
  if (pointBounds == nullptr)
  {
    geometry->SetImageGeometry(false);
    const float bounds[6] = {0, 1, 0, 1, 0, 1};
    geometry->SetFloatBounds(bounds);
    return geometry;
  }
  // Points that are not numbers have no place in a box.
  double bounds[6];
  for (int axis = 0; axis < 3; ++axis)
  {
    const double low = pointBounds[2 * axis], high = pointBounds[2 * axis + 1];
    // Equal ends pass: 5 to 5 stays, while 1 to -1 becomes 0 to 0.
    const bool usable = std::isfinite(low) && std::isfinite(high) && low <= high;
    bounds[2 * axis] = usable ? low : 0;
    bounds[2 * axis + 1] = usable ? high : 0;
  }
  geometry->SetFloatBounds(bounds);
  return geometry;
}
