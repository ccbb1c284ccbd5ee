#ifndef vornBoxLineIntersection_h
#define vornBoxLineIntersection_h

#include <cmath>

namespace vorn
{
  namespace imv
  {
    /** The part of the segment p1-p2 that lies in the axis-aligned box
     *  bounds = {xmin, xmax, ymin, ymax, zmin, zmax}, box and segment both
     *  closed. t1 <= t2 are the parameters of its ends along the segment
     *  (0 at p1, 1 at p2), x1 and x2 the end points themselves (either may be
     *  null when not wanted), and plane1 and plane2 the faces through which
     *  the segment enters and leaves the box: 0 to 5 for x-min, x-max, y-min,
     *  y-max, z-min, z-max, or -1 where that end of the segment lies inside.
     *  Returns 0, and leaves x1 and x2 as they were, when the segment misses
     *  the box; t1, t2, plane1 and plane2 are then meaningless. (A box
     *  inverted along an axis, min > max, can give t1 > t2.)
     *
     *  Each face cuts off the part of the segment on its outer side, at the
     *  fraction d1 / (d1 - d2) of the signed distances of the two ends from
     *  it. The results are those of vtkBox::IntersectWithLine, bit for bit,
     *  as long as the compiler does not fuse multiplications and additions
     *  (GCC does where FMA instructions are enabled, e.g. by -march=native,
     *  unless -ffp-contract=off). Inline and free of any library, so that a
     *  program that walks segments through voxels (IntersectImage) loads
     *  nothing for it. */
    inline int IntersectBoxWithLine(const double bounds[6],
                                    const double p1[3],
                                    const double p2[3],
                                    double &t1,
                                    double &t2,
                                    double x1[3],
                                    double x2[3],
                                    int &plane1,
                                    int &plane2)
    {
      plane1 = -1;
      plane2 = -1;
      t1 = 0.0;
      t2 = 1.0;

      for (int axis = 0; axis < 3; ++axis)
      {
        for (int side = 0; side < 2; ++side)
        {
          const int plane = 2 * axis + side;
          // Distances outwards: positive on the far side of the face.
          const double sign = 1 - 2 * side;
          const double d1 = (bounds[plane] - p1[axis]) * sign;
          const double d2 = (bounds[plane] - p2[axis]) * sign;
          if (d1 > 0 && d2 > 0) // both ends outside this face
            return 0;
          if (!(d1 > 0 || d2 > 0)) // both inside or on it: nothing cut off
            continue;
          double t = 0.0;
          if (d1 != 0)
            t = d1 / (d1 - d2);
          if (d1 > 0)
          {
            if (t >= t1)
            {
              t1 = t;
              plane1 = plane;
            }
          }
          else if (t <= t2)
          {
            t2 = t;
            plane2 = plane;
          }
          // Nothing left of the segment, unless the two cuts are by the faces
          // of one axis (a box inverted along it).
          if (t1 > t2 && (plane1 < 0 || plane2 < 0 || (plane1 >> 1) != (plane2 >> 1)))
            return 0;
        }
      }

      double *const points[2] = {x1, x2};
      const double ts[2] = {t1, t2};
      const int planes[2] = {plane1, plane2};
      for (int end = 0; end < 2; ++end)
      {
        double *const x = points[end];
        if (!x)
          continue;
        const double t = ts[end];
        for (int axis = 0; axis < 3; ++axis)
        {
          if (planes[end] == 2 * axis || planes[end] == 2 * axis + 1)
            x[axis] = bounds[planes[end]];
          else
          {
            // Where both terms are NaN the sum keeps the one from p1,
            // whichever operand order the compiler gives the addition.
            const double from1 = p1[axis] * (1.0 - t), from2 = p2[axis] * t;
            x[axis] = std::isnan(from1) ? from1 : from1 + from2;
            if (x[axis] < bounds[2 * axis])
              x[axis] = bounds[2 * axis];
            if (x[axis] > bounds[2 * axis + 1])
              x[axis] = bounds[2 * axis + 1];
          }
        }
      }
      return 1;
    }
  } // namespace imv
} // namespace vorn

#endif
