#include "vornPlanarFigureMapper2D.h"

#include "vornPlanarCircle.h"

#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkPropAssembly.h>
#include <vtkProperty2D.h>

#include <cmath>

namespace
{
  constexpr unsigned int CirclePoints = 72;
  constexpr double Pi = 3.14159265358979323846;
  // The rim's colour and how much wider than the line it is, in pixels (a
  // pixel on each side). OpenGL draws whole pixel widths.
  constexpr double RimGrey = 0.08;
  constexpr float RimWidth = 2.0f;

  /** An overlay actor drawing the poly data's world points on the display. */
  vtkSmartPointer<vtkActor2D> WorldOverlay(vtkPolyData *polyData)
  {
    auto coordinate = vtkSmartPointer<vtkCoordinate>::New();
    coordinate->SetCoordinateSystemToWorld();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputData(polyData);
    mapper->SetTransformCoordinate(coordinate);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor2D>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    return actor;
  }
} // namespace

vorn::PlanarFigureMapper2D::LocalStorage::LocalStorage() : m_PolyData(vtkSmartPointer<vtkPolyData>::New())
{
  // Overlays are drawn after the scene, in the order they were added: the
  // rim first, the line over it.
  m_Rim = WorldOverlay(m_PolyData);
  m_Line = WorldOverlay(m_PolyData);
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
  Vector3D a = own->GetNormal();
  Vector3D b = plane.GetNormal();
  const double thickness = b.GetNorm();
  if (a.GetNorm() == 0 || thickness == 0)
    return false;
  a.Normalize();
  b.Normalize();
  if (std::abs(std::abs(a * b) - 1.0) > 1e-6)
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
  if (shown)
  {
    MakeOutline(*figure, ls->m_PolyData, false);
    // The control points as dots.
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    for (unsigned int i = 0; i < figure->GetNumberOfControlPoints(); ++i)
    {
      Point3D world;
      figure->GetPlaneGeometry()->Map(figure->GetControlPoint(i), world);
      const vtkIdType id = ls->m_PolyData->GetPoints()->InsertNextPoint(world.GetDataPointer());
      vertices->InsertNextCell(1, &id);
    }
    ls->m_PolyData->SetVerts(vertices);
  }
  else
    ls->m_PolyData->Initialize();

  float rgb[3] = {1, 1, 1};
  bool selected = false;
  if (DataNode *node = this->GetDataNode())
  {
    node->GetColor(rgb, renderer);
    node->GetBoolProperty("selected", selected, renderer);
  }
  // A selected figure: a thicker line and larger control points.
  const float line = selected ? 4.0f : 2.0f;
  const float points = selected ? 9.0f : 6.0f;
  vtkProperty2D *property = ls->m_Line->GetProperty();
  property->SetColor(rgb[0], rgb[1], rgb[2]);
  property->SetLineWidth(line);
  property->SetPointSize(points);
  ls->m_Rim->GetProperty()->SetLineWidth(line + RimWidth);
  ls->m_Rim->GetProperty()->SetPointSize(points + RimWidth);
  ls->m_Assembly->SetVisibility(shown);
  ls->UpdateGenerateDataTime();
}

vtkProp *vorn::PlanarFigureMapper2D::GetVtkProp(BaseRenderer *renderer)
{
  return m_LSH.GetLocalStorage(renderer)->m_Assembly;
}
