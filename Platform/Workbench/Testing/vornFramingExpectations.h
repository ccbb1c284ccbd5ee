#ifndef vornFramingExpectations_h
#define vornFramingExpectations_h

#include "vornNumericTypes.h"

class QvornRenderWindowPart;

namespace vorn
{
  namespace testing
  {
    /** Test expectations on the render windows after Reinit for a world box
     *  (low and high corners, world mm): the crosshair within a voxel of its
     *  centre, every 2-D window's slice within half a voxel of the centre,
     *  all eight corners of the box within every 2-D window. */
    void ExpectFramed(QvornRenderWindowPart &part, const Point3D &low, const Point3D &high, double voxel);
  } // namespace testing
} // namespace vorn

#endif
