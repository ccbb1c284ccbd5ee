#ifndef vornTractogramGeometry_h
#define vornTractogramGeometry_h

#include "vornGeometry3D.h"

namespace vorn
{
  /** The geometry of a tractogram: origin 0, spacing 1, identity direction,
   *  and as bounds those of its points (x-min, x-max, y-min, ...), where an
   *  axis whose pair is not finite and ordered gets 0 to 0; with no points
   *  (null) the bounds are 0 to 1 on each axis and the image-geometry flag is
   *  off. The fiber bundle's geometry, and the grid that images made from
   *  tracks read block by block are placed on. */
  Geometry3D::Pointer TractogramGeometry(const double *pointBounds);
} // namespace vorn

#endif
