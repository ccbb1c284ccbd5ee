/*
 * Checks through googletest that the crosshair, the slices and the visible area of the three 2-D
 * windows fit a given world box.
 */
#include "vornFramingExpectations.h"

#include "QvornRenderWindowPart.h"

#include "vornBaseRenderer.h"
#include "vornPlaneGeometry.h"
#include "vornRenderWindow.h"

#include <gtest/gtest.h>

#include <cmath>

void vorn::testing::ExpectFramed(QvornRenderWindowPart &part, const Point3D &low, const Point3D &high, double voxel)
{
  Point3D centre;
  for (int a = 0; a < 3; ++a)
    centre[a] = (low[a] + high[a]) / 2.0;
  EXPECT_LE(part.GetCrosshair().EuclideanDistanceTo(centre), voxel)
    << "crosshair " << part.GetCrosshair() << " centre " << centre;
  for (const char *id : {"axial", "sagittal", "coronal"})
  {
    SCOPED_TRACE(id);
    BaseRenderer *renderer = part.GetRenderWindow(id)->GetRenderer();
    const PlaneGeometry *plane = renderer->GetCurrentWorldPlaneGeometry();
    // A failed ASSERT leaves the whole function, so the remaining windows go unchecked.
    ASSERT_NE(plane, nullptr);
    // With slices one voxel apart, the nearest lies at most half a voxel from the centre; 1e-6
    // absorbs rounding.
    EXPECT_LE(std::abs(plane->SignedDistance(centre)), voxel / 2.0 + 1e-6) << "a slice through the middle";
    const int *size = renderer->GetSize();
    for (int corner = 0; corner < 8; ++corner)
    {
      Point3D p;
      // Bit a of corner picks the high or low side of axis a: corner 5 (binary 101) is high x, low
      // y, high z.
      for (int a = 0; a < 3; ++a)
        p[a] = (corner >> a & 1) ? high[a] : low[a];
      Point2D display;
      ASSERT_TRUE(renderer->WorldToDisplay(p, display));
      EXPECT_TRUE(display[0] >= -0.5 && display[1] >= -0.5 && display[0] <= size[0] + 0.5 &&
                  display[1] <= size[1] + 0.5)
        << "corner " << p << " at " << display << " of " << size[0] << " x " << size[1];
    }
  }
}
