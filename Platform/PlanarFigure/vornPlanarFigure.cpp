#include "vornPlanarFigure.h"

#include "vornException.h"

vorn::PlanarFigure::PlanarFigure() = default;
vorn::PlanarFigure::~PlanarFigure() = default;

void vorn::PlanarFigure::SetPlaneGeometry(PlaneGeometry *geometry)
{
  m_PlaneGeometry = geometry;
  this->Modified();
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
  if (!m_PlaneGeometry)
    vornThrow() << "Planar figure has no plane geometry";
  // 2-D points are in mm: divide by the in-plane spacing to get the index.
  const Vector3D spacing = m_PlaneGeometry->GetSpacing();
  Point3D planeIndex;
  planeIndex[0] = m_ControlPoints[index][0] / spacing[0];
  planeIndex[1] = m_ControlPoints[index][1] / spacing[1];
  planeIndex[2] = 0;
  Point3D world;
  m_PlaneGeometry->IndexToWorld(planeIndex, world);
  return world;
}

void vorn::PlanarFigure::AddControlPoint(const Point2D &point)
{
  m_ControlPoints.push_back(point);
  this->Modified();
}

void vorn::PlanarFigure::SetControlPoint(unsigned int index, const Point2D &point)
{
  CheckIndex(index);
  m_ControlPoints[index] = point;
  this->Modified();
}

void vorn::PlanarFigure::PlaceFigure(const Point2D &point)
{
  m_ControlPoints.assign(1, point);
  this->Modified();
}

void vorn::PlanarFigure::ClearControlPoints()
{
  m_ControlPoints.clear();
  this->Modified();
}
