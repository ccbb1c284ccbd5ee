#ifndef vornBestMatchingWindow_h
#define vornBestMatchingWindow_h

#include "vornNumericTypes.h"

namespace vorn
{
  /** Which 2-D window a planar figure's plane fits best, from the plane
   *  normals (each taken component-wise as absolute value): 0 axial when its
   *  angle is smaller than both others, else 1 sagittal when the coronal
   *  angle is larger than the sagittal one, else 2 coronal. A cosine rounded
   *  beyond [-1, 1] counts as -1 or 1, so a figure exactly in a window's
   *  plane picks that window. A zero figure normal gives -1 (no window); a
   *  zero window normal counts as the largest angle. */
  int BestMatchingWindow(const Vector3D &figureNormal,
                         const Vector3D &axialNormal,
                         const Vector3D &sagittalNormal,
                         const Vector3D &coronalNormal);
} // namespace vorn

#endif
