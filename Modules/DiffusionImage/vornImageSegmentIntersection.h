#ifndef vornImageSegmentIntersection_h
#define vornImageSegmentIntersection_h

#include "vornBoxLineIntersection.h"

#include <itkContinuousIndex.h>
#include <itkIndex.h>
#include <itkVector.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vorn
{
  namespace imv
  {
    /** The voxels that a straight segment passes through, each with the world
     *  length of the part of the segment inside it, written into `result`
     *  (cleared first; callers that walk many segments keep one list instead
     *  of allocating one per segment). start and end are in continuous index
     *  coordinates (voxel k spans k - 0.5 to k + 0.5); startIndex and endIndex
     *  are the voxels that contain them. The indices are sorted per axis in
     *  place, so that afterwards startIndex is the lower and endIndex the
     *  upper corner of the voxels visited (x outermost). Inline and free of
     *  VTK, so that a program can walk segments without the diffusion image
     *  library or VTK. */
    /** Whether a segment has a place: every coordinate of its ends (in
     *  continuous index coordinates) a finite number within 2^31 voxels,
     *  where an image may have voxels and the voxel index holds it. */
    inline bool SegmentHasPlace(const itk::ContinuousIndex<float, 3> &start, const itk::ContinuousIndex<float, 3> &end)
    {
      const double farthest = 2147483648.0;
      for (unsigned int axis = 0; axis < 3; ++axis)
        if (!(std::abs(start[axis]) <= farthest) || !(std::abs(end[axis]) <= farthest))
          return false;
      return true;
    }

    /** The world length of a segment given in continuous index coordinates. */
    inline double SegmentLength(const itk::Vector<double, 3> &spacing,
                                const itk::ContinuousIndex<float, 3> &start,
                                const itk::ContinuousIndex<float, 3> &end)
    {
      const double dx = static_cast<double>(start[0] - end[0]) * spacing[0];
      const double dy = static_cast<double>(start[1] - end[1]) * spacing[1];
      const double dz = static_cast<double>(start[2] - end[2]) * spacing[2];
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    inline void IntersectImage(const itk::Vector<double, 3> &spacing,
                               itk::Index<3> &startIndex,
                               itk::Index<3> &endIndex,
                               itk::ContinuousIndex<float, 3> &start,
                               itk::ContinuousIndex<float, 3> &end,
                               std::vector<std::pair<itk::Index<3>, double>> &result)
    {
      result.clear();
      // A segment without a place (a coordinate that is not a finite number,
      // or one beyond 2^31 voxels, where no image has voxels and the voxel
      // index no longer holds it) crosses no voxel; its end voxels would be
      // meaningless. (The tractogram readers refuse such points.)
      if (!SegmentHasPlace(start, end))
        return;
      // World length of a difference in continuous index space.
      auto worldLength = [&spacing](double dx, double dy, double dz)
      {
        dx *= spacing[0];
        dy *= spacing[1];
        dz *= spacing[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
      };

      // Compared axis by axis: itk::Index's operator== is a call to memcmp,
      // which costs more than the rest of a short segment's work.
      if (startIndex[0] == endIndex[0] && startIndex[1] == endIndex[1] && startIndex[2] == endIndex[2])
      {
        result.emplace_back(startIndex, SegmentLength(spacing, start, end));
        return;
      }

      for (unsigned int axis = 0; axis < 3; ++axis)
        if (endIndex[axis] < startIndex[axis])
          std::swap(startIndex[axis], endIndex[axis]);

      const double p0[3] = {start[0], start[1], start[2]};
      const double p1[3] = {end[0], end[1], end[2]};
      // A segment whose end lies on a voxel border (the index rounds up there)
      // lies wholly in the closed cell of the voxel before it: that voxel gets
      // its length, once, rather than nothing.
      bool withinOneCell = false;
      auto visit = [&](const itk::Index<3> &voxel)
      {
        const double bounds[6] = {
            voxel[0] - 0.5, voxel[0] + 0.5, voxel[1] - 0.5, voxel[1] + 0.5, voxel[2] - 0.5, voxel[2] + 0.5};
        double t1, t2, x1[3], x2[3];
        int entryPlane, exitPlane;
        if (!IntersectBoxWithLine(bounds, p0, p1, t1, t2, x1, x2, entryPlane, exitPlane))
          return;
        double length;
        if (entryPlane >= 0 && exitPlane >= 0) // crosses the voxel
          length = worldLength(x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]);
        else if (entryPlane >= 0) // ends inside
          length = worldLength(end[0] - x1[0], end[1] - x1[1], end[2] - x1[2]);
        else if (exitPlane >= 0) // starts inside
          length = worldLength(x2[0] - start[0], x2[1] - start[1], x2[2] - start[2]);
        else if (!withinOneCell) // starts and ends in this cell, one end on its border
        {
          withinOneCell = true;
          length = worldLength(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
        }
        else
          return;
        result.emplace_back(voxel, length);
      };

      itk::Index<3> voxel;
      double boxVoxels = 1;
      for (unsigned int axis = 0; axis < 3; ++axis)
        boxVoxels *= static_cast<double>(endIndex[axis]) - static_cast<double>(startIndex[axis]) + 1;
      if (boxVoxels <= 64)
      {
        for (voxel[0] = startIndex[0]; voxel[0] <= endIndex[0]; ++voxel[0])
          for (voxel[1] = startIndex[1]; voxel[1] <= endIndex[1]; ++voxel[1])
            for (voxel[2] = startIndex[2]; voxel[2] <= endIndex[2]; ++voxel[2])
              visit(voxel);
        return;
      }

      // A long segment: only the voxels near it are tested, in the same order
      // (x outermost), so that the work grows with its length rather than with
      // the volume of the box of its end voxels. Per column the segment's
      // parameter range within one voxel of it (a margin beyond the half voxel
      // that a touching segment needs) gives the rows, and per row likewise
      // the voxels, that it may touch.
      auto narrow = [&](int axis, itk::IndexValueType cell, double &from, double &to)
      {
        const double d = p1[axis] - p0[axis];
        if (d == 0)
          return std::abs(p0[axis] - static_cast<double>(cell)) <= 1.0;
        double a = (static_cast<double>(cell) - 1.0 - p0[axis]) / d;
        double b = (static_cast<double>(cell) + 1.0 - p0[axis]) / d;
        if (a > b)
          std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
        return from <= to;
      };
      auto cells = [&](int axis, double from, double to, itk::IndexValueType &first, itk::IndexValueType &last)
      {
        const double a = p0[axis] + from * (p1[axis] - p0[axis]);
        const double b = p0[axis] + to * (p1[axis] - p0[axis]);
        // Clamped to the box before the conversion, so that it stays in range.
        auto inBox = [&](double cell)
        {
          if (!(cell > static_cast<double>(startIndex[axis])))
            return startIndex[axis];
          if (!(cell < static_cast<double>(endIndex[axis])))
            return endIndex[axis];
          return static_cast<itk::IndexValueType>(cell);
        };
        first = inBox(std::floor(std::min(a, b)) - 1);
        last = inBox(std::ceil(std::max(a, b)) + 1);
      };
      for (voxel[0] = startIndex[0]; voxel[0] <= endIndex[0]; ++voxel[0])
      {
        double from = 0, to = 1;
        if (!narrow(0, voxel[0], from, to))
          continue;
        itk::IndexValueType firstRow, lastRow;
        cells(1, from, to, firstRow, lastRow);
        for (voxel[1] = firstRow; voxel[1] <= lastRow; ++voxel[1])
        {
          double rowFrom = from, rowTo = to;
          if (!narrow(1, voxel[1], rowFrom, rowTo))
            continue;
          itk::IndexValueType first, last;
          cells(2, rowFrom, rowTo, first, last);
          for (voxel[2] = first; voxel[2] <= last; ++voxel[2])
            visit(voxel);
        }
      }
    }

    /** The same, as a new list. */
    inline std::vector<std::pair<itk::Index<3>, double>> IntersectImage(const itk::Vector<double, 3> &spacing,
                                                                        itk::Index<3> &startIndex,
                                                                        itk::Index<3> &endIndex,
                                                                        itk::ContinuousIndex<float, 3> &start,
                                                                        itk::ContinuousIndex<float, 3> &end)
    {
      std::vector<std::pair<itk::Index<3>, double>> result;
      IntersectImage(spacing, startIndex, endIndex, start, end, result);
      return result;
    }
  } // namespace imv
} // namespace vorn

#endif
