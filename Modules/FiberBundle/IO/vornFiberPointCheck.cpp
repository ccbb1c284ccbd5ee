/*
 * Walks the line cells in order and throws at the first point with an unacceptable coordinate.
 * Points that no line uses are not examined.
 */
#include "vornFiberPointCheck.h"

#include "vornException.h"
#include "vornTractogramPointCheck.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>

void vorn::CheckFiberPoints(vtkPolyData *polyData, const std::string &refusal)
{
  vtkPoints *points = polyData ? polyData->GetPoints() : nullptr;
  vtkCellArray *lines = polyData ? polyData->GetLines() : nullptr;
  if (!points || !lines)
    return;
  const vtkIdType pointCount = points->GetNumberOfPoints();
  // NewIterator hands over a reference, which TakeSmartPointer adopts without adding another.
  auto cell = vtk::TakeSmartPointer(lines->NewIterator());
  std::uint64_t fiber = 0;
  for (cell->GoToFirstCell(); !cell->IsDoneWithTraversal(); cell->GoToNextCell(), ++fiber)
  {
    vtkIdType count = 0;
    const vtkIdType *ids = nullptr;
    cell->GetCurrentCell(count, ids);
    for (vtkIdType j = 0; j < count; ++j)
    {
      // Must precede GetPoint, which does not check its range: with 5 points, ids 0 to 4 are
      // looked up, while -1 and 5 are skipped.
      if (ids[j] < 0 || ids[j] >= pointCount)
        continue;
      double p[3];
      points->GetPoint(ids[j], p);
      if (!IsTractogramPoint(p))
        vornThrow() << refusal << ": " << TractogramPointProblem(fiber, p) << ".";
    }
  }
}
