#include "vornPlanarFigureMapper2D.h"

#include "vornPlanarCircle.h"

#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkPropAssembly.h>
#include <vtkProperty2D.h>

#include <algorithm>
#include <cmath>

namespace
{
  constexpr unsigned int CirclePoints = 72;
  constexpr double Pi = 3.14159265358979323846;
  // The rim's colour and how much wider than the line it is, in pixels (a
  // pixel on each side).
  constexpr double RimGrey = 0.08;
  constexpr double RimWidth = 2.0;

  /** An overlay actor drawing the poly data, in display pixels. */
  vtkSmartPointer<vtkActor2D> DisplayOverlay(vtkPolyData *polyData)
  {
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputData(polyData);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor2D>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    return actor;
  }

  using Display = vorn::Point2D;

  /** A polygon of the corners into the poly data. */
  void AddPolygon(vtkPoints *points, vtkCellArray *polygons, const std::vector<Display> &corners)
  {
    polygons->InsertNextCell(static_cast<vtkIdType>(corners.size()));
    for (const Display &c : corners)
      polygons->InsertCellPoint(points->InsertNextPoint(c[0], c[1], 0.0));
  }

  /** A square of the given half width around the point. */
  void AddSquare(vtkPoints *points, vtkCellArray *polygons, const Display &at, double half)
  {
    Display a, b, c, d;
    a[0] = at[0] - half, a[1] = at[1] - half;
    b[0] = at[0] + half, b[1] = at[1] - half;
    c[0] = at[0] + half, c[1] = at[1] + half;
    d[0] = at[0] - half, d[1] = at[1] + half;
    AddPolygon(points, polygons, {a, b, c, d});
  }

  /** The stroke of a run of display points (closed or not) of the given
   *  width, and squares of the given size on the control points. */
  void Stroke(vtkPolyData *polyData, const std::vector<Display> &run, bool closed, double width,
              const std::vector<Display> &controls, double size)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polygons = vtkSmartPointer<vtkCellArray>::New();
    const double half = width / 2.0;
    const std::size_t segments = run.size() < 2 ? 0 : (closed ? run.size() : run.size() - 1);
    for (std::size_t i = 0; i < segments; ++i)
    {
      const Display &p = run[i];
      const Display &q = run[(i + 1) % run.size()];
      const double dx = q[0] - p[0], dy = q[1] - p[1];
      const double length = std::hypot(dx, dy);
      if (!(length > 0.0))
        continue;
      const double nx = -dy / length * half, ny = dx / length * half;
      Display a, b, c, d;
      a[0] = p[0] + nx, a[1] = p[1] + ny;
      b[0] = p[0] - nx, b[1] = p[1] - ny;
      c[0] = q[0] - nx, c[1] = q[1] - ny;
      d[0] = q[0] + nx, d[1] = q[1] + ny;
      AddPolygon(points, polygons, {a, b, c, d});
    }
    // Joints: no notch where two segments meet at an angle.
    for (std::size_t i = 0; i < run.size() && segments > 0; ++i)
      AddSquare(points, polygons, run[i], half * 0.7);
    for (const Display &control : controls)
      AddSquare(points, polygons, control, size / 2.0);
    polyData->Initialize();
    polyData->SetPoints(points);
    polyData->SetPolys(polygons);
  }
} // namespace

vorn::PlanarFigureMapper2D::LocalStorage::LocalStorage()
  : m_RimPolyData(vtkSmartPointer<vtkPolyData>::New()), m_LinePolyData(vtkSmartPointer<vtkPolyData>::New())
{
  // Overlays are drawn after the scene, in the order they were added: the
  // rim first, the line over it.
  m_Rim = DisplayOverlay(m_RimPolyData);
  m_Line = DisplayOverlay(m_LinePolyData);
  m_Rim->GetProperty()->SetColor(RimGrey, RimGrey, RimGrey);
  m_Assembly = vtkSmartPointer<vtkPropAssembly>::New();
  m_Assembly->AddPart(m_Rim);
  m_Assembly->AddPart(m_Line);
  m_Assembly->PickableOff();
  m_Assembly->VisibilityOff();
}

vorn::PlanarFigureMapper2D::LocalStorage::~LocalStorage() = default;

vorn::PlanarFigureMapper2D::PlanarFigureMapper2D() = default;

vorn::PlanarFigureMapper2D::~PlanarFigureMapper2D() = default;

std::vector<vorn::Point3D> vorn::PlanarFigureMapper2D::GetWorldOutline(const PlanarFigure &figure)
{
  std::vector<Point3D> outline;
  const PlaneGeometry *plane = figure.GetPlaneGeometry();
  if (!plane || !figure.IsPlaced())
    return outline;
  if (dynamic_cast<const PlanarCircle *>(&figure))
  {
    if (figure.GetNumberOfControlPoints() < 2)
      return outline;
    const PlanarFigure::Point2D centre = figure.GetControlPoint(0);
    const PlanarFigure::Point2D rim = figure.GetControlPoint(1);
    const double radius = std::hypot(rim[0] - centre[0], rim[1] - centre[1]);
    for (unsigned int i = 0; i < CirclePoints; ++i)
    {
      const double angle = 2 * Pi * i / CirclePoints;
      PlanarFigure::Point2D p;
      p[0] = centre[0] + radius * std::cos(angle);
      p[1] = centre[1] + radius * std::sin(angle);
      Point3D world;
      plane->Map(p, world);
      outline.push_back(world);
    }
    return outline;
  }
  for (unsigned int i = 0; i < figure.GetNumberOfControlPoints(); ++i)
  {
    Point3D world;
    plane->Map(figure.GetControlPoint(i), world);
    outline.push_back(world);
  }
  return outline;
}

bool vorn::PlanarFigureMapper2D::MakeOutline(const PlanarFigure &figure, vtkPolyData *polyData, bool fill)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto polygons = vtkSmartPointer<vtkCellArray>::New();
  const std::vector<Point3D> outline = GetWorldOutline(figure);
  if (outline.size() >= 2)
  {
    const auto count = static_cast<vtkIdType>(outline.size());
    lines->InsertNextCell(count + (figure.IsClosed() ? 1 : 0));
    for (const Point3D &p : outline)
      lines->InsertCellPoint(points->InsertNextPoint(p.GetDataPointer()));
    if (figure.IsClosed())
      lines->InsertCellPoint(0);
    if (fill && figure.IsClosed() && count >= 3)
    {
      polygons->InsertNextCell(count);
      for (vtkIdType i = 0; i < count; ++i)
        polygons->InsertCellPoint(i);
    }
  }
  polyData->Initialize();
  polyData->SetPoints(points);
  polyData->SetLines(lines);
  polyData->SetPolys(polygons);
  return lines->GetNumberOfCells() > 0;
}

bool vorn::PlanarFigureMapper2D::IsOnPlane(const PlanarFigure &figure, const PlaneGeometry &plane)
{
  const PlaneGeometry *own = figure.GetPlaneGeometry();
  if (!own)
    return false;
  // Unit normals computed scaled, so that a long normal (1e308) keeps its
  // direction; a normal of no length has none and matches no plane.
  const Vector3D n = plane.GetNormal();
  const double thickness = std::hypot(n[0], n[1], n[2]);
  if (thickness == 0)
    return false;
  if (std::abs(std::abs(dot_product(own->GetNormalVnl(), plane.GetNormalVnl())) - 1.0) > 1e-6)
    return false;
  return std::abs(plane.SignedDistance(own->GetOrigin())) <= std::max(0.5 * thickness, 1e-6);
}

void vorn::PlanarFigureMapper2D::GenerateDataForRenderer(BaseRenderer *renderer)
{
  LocalStorage *ls = this->GetLocalStorage(renderer);
  const auto *figure = dynamic_cast<const PlanarFigure *>(this->GetDataObject());
  const PlaneGeometry *plane =
    renderer->GetMapperID() == BaseRenderer::Standard2D ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  const bool shown = figure && plane && IsOnPlane(*figure, *plane);

  float rgb[3] = {1, 1, 1};
  bool selected = false;
  if (DataNode *node = this->GetDataNode())
  {
    node->GetColor(rgb, renderer);
    node->GetBoolProperty("selected", selected, renderer);
  }
  ls->m_Line->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
  ls->m_Assembly->SetVisibility(shown);
  if (shown)
  {
    // Drawn in display pixels, through the renderer's one world-to-display
    // mapping; rebuilt at every render, so pan and zoom keep it in place.
    // A selected figure: a thicker line and larger control points.
    const double line = selected ? 4.0 : 2.0;
    const double size = selected ? 9.0 : 6.0;
    std::vector<Display> run, controls;
    for (const Point3D &world : GetWorldOutline(*figure))
    {
      Display display;
      renderer->WorldToDisplay(world, display);
      run.push_back(display);
    }
    for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
    {
      Point3D world;
      figure->GetPlaneGeometry()->Map(figure->GetControlPoint(i), world);
      Display display;
      renderer->WorldToDisplay(world, display);
      controls.push_back(display);
    }
    Stroke(ls->m_RimPolyData, run, figure->IsClosed(), line + RimWidth, controls, size + RimWidth);
    Stroke(ls->m_LinePolyData, run, figure->IsClosed(), line, controls, size);
  }
  ls->UpdateGenerateDataTime();
}

vtkProp *vorn::PlanarFigureMapper2D::GetVtkProp(BaseRenderer *renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}
