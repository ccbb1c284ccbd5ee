// libVornDiffusionModellingVtk: the VTK bodies behind vorn::DiffusionModellingVtk,
// for the ODF sphere's mesh and the peak images' display lines.
#include "vornDiffusionModellingVtk.h"

#include "vornLog.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDelaunay2D.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace
{
  // Triangulates n directions given as one block of all x, then all y, then all z. The three point
  // sets built here list the directions in the same order, so a point id means the same direction
  // in each of them and the triangles found in the angle planes stay valid on the sphere. The
  // caller owns the returned mesh and gives it back through Release.
  vtkPolyData *SphereMesh(const double *directions, unsigned int n)
  {
    const double *xs = directions, *ys = directions + n, *zs = directions + 2 * n;

    // Each projection is triangulated in the plane of its two angles and keeps
    // only the triangles 0.5 rad away from its seam (+-pi) and poles (+-pi/2);
    // the two windows together cover the sphere.
    auto keepTriangles = [](vtkPolyData *projected, vtkCellArray *kept) {
      vtkNew<vtkDelaunay2D> delaunay;
      delaunay->SetInputData(projected);
      delaunay->Update();
      vtkCellArray *triangles = delaunay->GetOutput()->GetPolys();
      vtkPoints *points = projected->GetPoints();
      const double maxAzimuth = 2.641592653589793;   // pi - 0.5
      const double maxElevation = 1.0707963267948966; // pi/2 - 0.5
      vtkIdType count;
      const vtkIdType *ids;
      for (triangles->InitTraversal(); triangles->GetNextCell(count, ids);)
      {
        // One corner outside the window drops the whole triangle, which removes the long triangles
        // that would span the seam.
        bool inside = true;
        for (vtkIdType k = 0; k < count && inside; ++k)
        {
          double p[3];
          points->GetPoint(ids[k], p);
          inside = std::fabs(p[0]) <= maxAzimuth && std::fabs(p[1]) <= maxElevation;
        }
        if (inside)
          kept->InsertNextCell(count, ids);
      }
    };

    vtkNew<vtkCellArray> cells;
    auto *mesh = vtkPolyData::New();
    {
      vtkNew<vtkPoints> points;
      for (unsigned int d = 0; d < n; ++d)
      {
        const double x = xs[d], y = ys[d], z = zs[d];
        // Azimuth and elevation serve as the planar coordinates; the radius is only carried along
        // as the third one.
        points->InsertNextPoint(std::atan2(y, x), std::atan2(z, std::sqrt(x * x + y * y)), std::sqrt(x * x + y * y + z * z));
      }
      mesh->SetPoints(points);
      keepTriangles(mesh, cells);
    }
    {
      vtkNew<vtkPoints> points;
      for (unsigned int d = 0; d < n; ++d)
      {
        const double x = xs[d], y = ys[d], z = zs[d];
        // The same projection with its poles on the y axis and its seam on the +x side, where the
        // first has its centre. Direction (1, 0, 0) has azimuth 0 in the first projection and is
        // kept there, but lies at the seam here and is dropped.
        points->InsertNextPoint(std::atan2(-z, -x), std::atan2(-y, std::sqrt(x * x + z * z)), std::sqrt(x * x + y * y + z * z));
      }
      vtkNew<vtkPolyData> second;
      second->SetPoints(points);
      keepTriangles(second, cells);
    }

    mesh->SetPolys(cells);
    vtkNew<vtkPoints> cartesian;
    for (unsigned int d = 0; d < n; ++d)
      cartesian->InsertNextPoint(xs[d], ys[d], zs[d]);
    // Replaces the angles of the first projection, which the mesh held only as input for the
    // triangulation. It has to come after both keepTriangles calls.
    mesh->SetPoints(cartesian);
    return mesh;
  }

  // Flattens the mesh to three point ids per triangle, so triangle t starts at index 3 * t; cells
  // with another number of corners are left out.
  std::vector<int> MeshTriangles(vtkPolyData *mesh)
  {
    std::vector<int> corners;
    vtkCellArray *cells = mesh->GetPolys();
    corners.reserve(static_cast<std::size_t>(3 * cells->GetNumberOfCells()));
    vtkIdType count;
    const vtkIdType *ids;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
      if (count == 3)
        for (int k = 0; k < 3; ++k)
          corners.push_back(static_cast<int>(ids[k]));
    return corners;
  }

  // Builds one two-point line for each run of six values: start x, y, z, then end x, y, z. List
  // lengths must be multiples of six, since the loop reads whole runs. Lists of 12 and 6 values
  // give 3 lines and 6 points; an empty list adds nothing. Points are not shared between lines, so
  // each line can have its own colour. The caller releases the result.
  vtkPolyData *PeakLines(const std::vector<std::vector<double>> &ends)
  {
    std::size_t numSegments = 0;
    for (const auto &list : ends)
      numSegments += list.size() / 6;
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    points->SetNumberOfPoints(static_cast<vtkIdType>(2 * numSegments));
    lines->AllocateExact(static_cast<vtkIdType>(numSegments), static_cast<vtkIdType>(2 * numSegments));
    vtkIdType id = 0;
    for (const auto &list : ends)
      for (std::size_t i = 0; i < list.size(); i += 6, id += 2)
      {
        points->SetPoint(id, list[i], list[i + 1], list[i + 2]);
        points->SetPoint(id + 1, list[i + 3], list[i + 4], list[i + 5]);
        const vtkIdType cell[2] = {id, id + 1};
        lines->InsertNextCell(2, cell);
      }

    auto *polyData = vtkPolyData::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
  }

  /** A colour array for every point of the poly-data, all zero. */
  vtkSmartPointer<vtkUnsignedCharArray> NewColourArray(vtkPolyData *polyData)
  {
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    colours->SetName("FIBER_COLORS");
    colours->SetNumberOfTuples(polyData->GetNumberOfPoints());
    colours->FillValue(0);
    return colours;
  }

  // Colours both ends of each two-point line by its direction, with |x|, |y|, |z| as red, green,
  // blue. Returns false and attaches nothing when there are no lines. Points that no such line
  // uses keep the zero fill, alpha included.
  bool ColourByOrientation(vtkPolyData *polyData)
  {
    const vtkSmartPointer<vtkUnsignedCharArray> colours = NewColourArray(polyData);
    vtkCellArray *lines = polyData->GetLines();
    if (lines == nullptr || lines->GetNumberOfCells() == 0)
      return false;

    const vtkIdType numPoints = polyData->GetNumberOfPoints();
    // NewIterator hands over a reference, which TakeSmartPointer adopts; the iterator keeps its
    // position outside the cell array's own traversal state.
    auto cells = vtk::TakeSmartPointer(lines->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell())
    {
      vtkIdType count = 0;
      const vtkIdType *ids = nullptr;
      cells->GetCurrentCell(count, ids);
      if (count != 2)
      {
        VORN_INFO << "Peak with point number!=2 detected!";
        continue;
      }
      // The ids index both the points and the colour array without a further range check, so a
      // line with a bad id is skipped.
      if (ids[0] < 0 || ids[0] >= numPoints || ids[1] < 0 || ids[1] >= numPoints)
        continue;
      double a[3], b[3];
      polyData->GetPoint(ids[0], a);
      polyData->GetPoint(ids[1], b);
      double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A line of zero length keeps d at zero and ends up opaque black instead of dividing by
      // zero.
      if (length > 0)
        for (double &c : d)
          c /= length;
      // The absolute value makes the colour independent of which end comes first. Ends (0, 0, 0)
      // and (0, 3, 4) give d = (0, -0.6, -0.8) and the colour 0, 153, 204, 255.
      const unsigned char colour[4] = {static_cast<unsigned char>(std::abs(d[0]) * 255.0),
                                       static_cast<unsigned char>(std::abs(d[1]) * 255.0),
                                       static_cast<unsigned char>(std::abs(d[2]) * 255.0), 255};
      colours->SetTypedTuple(ids[0], colour);
      colours->SetTypedTuple(ids[1], colour);
    }
    // An array of the same name already in the point data is replaced, so colouring again, here or
    // in SetColour, does not pile up arrays.
    polyData->GetPointData()->AddArray(colours);
    return true;
  }

  void SetColour(vtkPolyData *polyData, const unsigned char rgba[4])
  {
    const vtkSmartPointer<vtkUnsignedCharArray> colours = NewColourArray(polyData);
    for (vtkIdType i = 0; i < colours->GetNumberOfTuples(); ++i)
      colours->SetTypedTuple(i, rgba);
    polyData->GetPointData()->AddArray(colours);
  }

  // Drops the reference that New() gave the caller in SphereMesh and PeakLines.
  void Release(vtkPolyData *polyData)
  {
    polyData->Delete();
  }
} // namespace

const vorn::DiffusionModellingVtk::Functions *vornDiffusionModellingVtkFunctions()
{
  // The entries are positional and must follow the member order of Functions. The table is static,
  // so the returned pointer stays valid after the call.
  static const vorn::DiffusionModellingVtk::Functions functions{&SphereMesh,          &MeshTriangles, &PeakLines,
                                                                &ColourByOrientation, &SetColour,     &Release};
  return &functions;
}
