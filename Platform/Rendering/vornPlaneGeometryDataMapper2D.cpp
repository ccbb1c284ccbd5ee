/*
 * Shows where the node's plane cuts the renderer's current world plane, as a single two-point
 * line. GenerateDataForRenderer gets the end points from CutLine and puts them in the renderer's
 * local storage. The poly data is emptied on every run, so a cut that no longer exists leaves no
 * old line behind, and the actor is visible only when there is a line.
 */
#include "vornPlaneGeometryDataMapper2D.h"

#include "vornLiftTowardsCamera.h"
#include "vornPlaneGeometryData.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>
#include <vector>

vorn::PlaneGeometryDataMapper2D::PlaneGeometryDataMapper2D() = default;

vorn::PlaneGeometryDataMapper2D::~PlaneGeometryDataMapper2D() = default;

bool vorn::PlaneGeometryDataMapper2D::CutLine(const PlaneGeometry &plane,
                                              const PlaneGeometry &cutter,
                                              Point3D &first,
                                              Point3D &second)
{
  // The corners of the plane's rectangle (voxel borders for image planes).
  const auto &b = plane.GetBounds();
  // With an image geometry, bounds 0 to 10 become index positions -0.5 to 9.5.
  const double shift = plane.GetImageGeometry() ? 0.5 : 0.0;
  const double xs[2] = {b[0] - shift, b[1] - shift};
  const double ys[2] = {b[2] - shift, b[3] - shift};
  Point3D corners[4];
  // Goes round the rectangle, so that neighbouring entries, and the last with the first, share an
  // edge.
  const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i)
  {
    Point3D index;
    index[0] = xs[order[i][0]];
    index[1] = ys[order[i][1]];
    index[2] = 0;
    plane.IndexToWorld(index, corners[i]);
  }
  std::vector<Point3D> hits;
  // Grows with the plane's size, but is never below 1e-9.
  const double tolerance = 1e-9 * std::max(1.0, plane.GetDiagonalLength());
  for (int i = 0; i < 4; ++i)
  {
    const Point3D &a = corners[i];
    const Point3D &c = corners[(i + 1) % 4];
    const double da = cutter.SignedDistance(a);
    const double dc = cutter.SignedDistance(c);
    Point3D hit;
    // A corner on the cutter is itself the hit. When only the edge's far end lies on it, the edge
    // is skipped, because the next edge starts at that corner. Otherwise a change of sign is
    // interpolated: distances 2 and -6 put the hit a quarter of the way along.
    if (std::abs(da) <= tolerance)
      hit = a;
    else if ((da < 0) != (dc < 0) && std::abs(dc) > tolerance)
      hit = a + (c - a) * (da / (da - dc));
    else
      continue;
    bool known = false;
    for (const Point3D &h : hits)
      known = known || h.EuclideanDistanceTo(hit) <= tolerance;
    if (!known)
      hits.push_back(hit);
  }
  // A cutter that only touches one corner gives a single hit and therefore no line.
  if (hits.size() < 2)
    return false;
  first = hits[0];
  second = hits[1];
  return true;
}

void vorn::PlaneGeometryDataMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  const auto *data = dynamic_cast<const PlaneGeometryData *>(this->GetDataObject());
  const PlaneGeometry *own = data ? data->GetPlaneGeometry() : nullptr;
  const PlaneGeometry *shown =
    renderer->GetMapperID() == BaseRenderer::Standard2D ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  Point3D first, second;
  // The pointer comparison keeps a renderer from drawing its own world plane; shown is null unless
  // the renderer uses the Standard2D mappers.
  if (own && shown && own != shown && CutLine(*own, *shown, first, second))
  {
    points->InsertNextPoint(first.GetDataPointer());
    points->InsertNextPoint(second.GetDataPointer());
    const vtkIdType ids[2] = {0, 1};
    lines->InsertNextCell(2, ids);
  }
  ls->m_PolyData->Initialize();
  ls->m_PolyData->SetPoints(points);
  ls->m_PolyData->SetLines(lines);

  float rgb[3] = {1, 1, 1};
  if (DataNode *node = this->GetDataNode())
    node->GetColor(rgb, renderer);
  ls->m_Actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
  ls->m_Actor->GetProperty()->SetLighting(false);
  ls->m_Actor->SetVisibility(lines->GetNumberOfCells() > 0);
  LiftTowardsCamera(ls->m_Actor, renderer);
  ls->UpdateGenerateDataTime();
}
