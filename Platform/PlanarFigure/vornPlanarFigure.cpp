/*
 * Keeps a figure's control points in plane coordinates and its plane as the geometry of time step
 * 0, combining them only when a world position is asked for. Moving the plane therefore moves the
 * figure without touching its points. The methods that change points or plane end with Modified().
 */
#include "vornPlanarFigure.h"

#include "vornException.h"
#include "vornGeometry3D.h"
#include "vornProportionalTimeGeometry.h"

vorn::PlanarFigure::PlanarFigure() = default;

vorn::PlanarFigure::PlanarFigure(const PlanarFigure &other) : BaseData(other), m_ControlPoints(other.m_ControlPoints)
{
}

vorn::PlanarFigure::~PlanarFigure() = default;

void vorn::PlanarFigure::SetPlaneGeometry(PlaneGeometry *geometry)
{
  auto timeGeometry = ProportionalTimeGeometry::New();
  if (geometry)
    timeGeometry->InitializeShared(geometry);
  else
    timeGeometry->Initialize(Geometry3D::New(), 1);
  this->SetTimeGeometry(timeGeometry);
  this->Modified();
}

vorn::PlaneGeometry *vorn::PlanarFigure::GetPlaneGeometry() const
{
  // Null when time step 0 holds a geometry of another type, so callers have to check the result.
  return dynamic_cast<PlaneGeometry *>(this->GetGeometry(0));
}

void vorn::PlanarFigure::CheckIndex(unsigned int index) const
{
  if (index >= m_ControlPoints.size())
    vornThrow() << "Planar figure has no control point " << index << " (it has " << m_ControlPoints.size() << ")";
}

vorn::PlanarFigure::Point2D vorn::PlanarFigure::GetControlPoint(unsigned int index) const
{
  CheckIndex(index);
  return m_ControlPoints[index];
}

vorn::Point3D vorn::PlanarFigure::GetWorldControlPoint(unsigned int index) const
{
  CheckIndex(index);
  const PlaneGeometry *plane = this->GetPlaneGeometry();
  if (!plane)
    vornThrow() << "Planar figure has no plane geometry";
  Point3D world;
  plane->Map(m_ControlPoints[index], world);
  return world;
}

void vorn::PlanarFigure::AddControlPoint(const Point2D &point, int position)
{
  // With three points, position 1 inserts before the second one, while -1, 3 or 7 append.
  if (position < 0 || static_cast<std::size_t>(position) >= m_ControlPoints.size())
    m_ControlPoints.push_back(point);
  else
    m_ControlPoints.insert(m_ControlPoints.begin() + position, point);
  this->Modified();
}

void vorn::PlanarFigure::SetControlPoint(unsigned int index, const Point2D &point, bool createIfMissing)
{
  if (!createIfMissing)
    CheckIndex(index);
  this->StoreControlPoint(index, point);
}

void vorn::PlanarFigure::StoreControlPoint(unsigned int index, const Point2D &point)
{
  // Slots skipped over are filled with the new point too: index 5 in a figure of one point makes
  // six, with 1 to 4 equal to point 5.
  if (index >= m_ControlPoints.size())
    m_ControlPoints.resize(index + 1, point);
  m_ControlPoints[index] = point;
  this->Modified();
}

void vorn::PlanarFigure::ResetNumberOfControlPoints(unsigned int n)
{
  Point2D origin;
  origin.Fill(0.0);
  // Shrinking drops points from the end; growing keeps the existing ones and adds points at (0,
  // 0).
  m_ControlPoints.resize(n, origin);
  this->Modified();
}

void vorn::PlanarFigure::PlaceFigure(const Point2D &point)
{
  // Drops all earlier points, so placing a figure again starts it over with one point.
  m_ControlPoints.assign(1, point);
  this->Modified();
}

void vorn::PlanarFigure::ClearControlPoints()
{
  m_ControlPoints.clear();
  this->Modified();
}
