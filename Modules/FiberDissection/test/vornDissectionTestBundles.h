/*
 * Converts between plain coordinate lists and fiber bundles, so that tests can write fibers as
 * literals and compare them with ==. vtkPoints stores floats by default, so a coordinate such as
 * 5.2 comes back rounded; compare one bundle with another rather than with the literal.
 */
#ifndef vornDissectionTestBundles_h
#define vornDissectionTestBundles_h

#include "vornFiberBundle.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using Fiber = std::vector<std::array<double, 3>>;

    /** A bundle of the given fibers, in order. */
    inline FiberBundle::Pointer MakeBundle(const std::vector<Fiber> &fibers)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      for (const Fiber &fiber : fibers)
      {
        // The size announced here must match the number of InsertCellPoint calls that follow.
        // Fibers never share points: sizes 3 and 2 give point ids 0 to 2 and 3 to 4.
        lines->InsertNextCell(static_cast<int>(fiber.size()));
        for (const auto &p : fiber)
          lines->InsertCellPoint(points->InsertNextPoint(p.data()));
      }
      auto polyData = vtkSmartPointer<vtkPolyData>::New();
      polyData->SetPoints(points);
      polyData->SetLines(lines);
      return FiberBundle::New(polyData.Get());
    }

    /** `n` points from `start`, `step` apart. */
    inline Fiber Line(std::array<double, 3> start, std::array<double, 3> step, unsigned int n)
    {
      Fiber fiber;
      // From x = 10 with step -5 and n = 3 the points are at 10, 5 and 0.
      for (unsigned int i = 0; i < n; ++i)
        fiber.push_back({start[0] + i * step[0], start[1] + i * step[1], start[2] + i * step[2]});
      return fiber;
    }

    /** The points of fiber `i` of a bundle, in order. */
    inline Fiber FiberOf(FiberBundle *bundle, vtkIdType i)
    {
      Fiber fiber;
      vtkPolyData *polyData = bundle->GetFiberPolyData();
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      // Reads the line array itself, so a fiber marked deleted in the poly data still returns its
      // points.
      polyData->GetLines()->GetCellAtId(i, count, ids);
      for (vtkIdType j = 0; j < count; ++j)
      {
        std::array<double, 3> p;
        polyData->GetPoint(ids[j], p.data());
        fiber.push_back(p);
      }
      return fiber;
    }
  } // namespace testing
} // namespace vorn

#endif
