#include "vornPlaneGeometry.h"

vorn::Vector3D vorn::PlaneGeometry::GetNormal() const
{
  const VnlVector column = this->GetMatrixColumn(2);
  Vector3D normal;
  for (unsigned int i = 0; i < 3; ++i)
    normal[i] = column[i];
  return normal;
}

namespace
{
  vorn::BaseGeometry::VnlVector UnitColumn(const vorn::PlaneGeometry &plane, unsigned int j)
  {
    vorn::BaseGeometry::VnlVector column = plane.GetMatrixColumn(j);
    const double length = column.magnitude();
    if (length > 0.0)
      column /= length;
    return column;
  }
} // namespace

vorn::BaseGeometry::VnlVector vorn::PlaneGeometry::GetNormalVnl() const
{
  return UnitColumn(*this, 2);
}

void vorn::PlaneGeometry::Map(const Point2D &pt2d_mm, Point3D &pt3d_mm) const
{
  const VnlVector u = UnitColumn(*this, 0);
  const VnlVector v = UnitColumn(*this, 1);
  const Point3D origin = this->GetOrigin();
  for (unsigned int i = 0; i < 3; ++i)
    pt3d_mm[i] = origin[i] + pt2d_mm[0] * u[i] + pt2d_mm[1] * v[i];
}

void vorn::PlaneGeometry::Map(const Point3D &pt3d_mm, Point2D &pt2d_mm) const
{
  const VnlVector u = UnitColumn(*this, 0);
  const VnlVector v = UnitColumn(*this, 1);
  const Point3D origin = this->GetOrigin();
  double du = 0.0;
  double dv = 0.0;
  for (unsigned int i = 0; i < 3; ++i)
  {
    du += (pt3d_mm[i] - origin[i]) * u[i];
    dv += (pt3d_mm[i] - origin[i]) * v[i];
  }
  pt2d_mm[0] = du;
  pt2d_mm[1] = dv;
}

vorn::ScalarType vorn::PlaneGeometry::SignedDistance(const Point3D &pt3d_mm) const
{
  const VnlVector n = UnitColumn(*this, 2);
  const Point3D origin = this->GetOrigin();
  double distance = 0.0;
  for (unsigned int i = 0; i < 3; ++i)
    distance += (pt3d_mm[i] - origin[i]) * n[i];
  return distance;
}

vorn::Point3D vorn::PlaneGeometry::ProjectPointOntoPlane(const Point3D &pt3d_mm) const
{
  const VnlVector n = UnitColumn(*this, 2);
  const ScalarType distance = this->SignedDistance(pt3d_mm);
  Point3D projected;
  for (unsigned int i = 0; i < 3; ++i)
    projected[i] = pt3d_mm[i] - distance * n[i];
  return projected;
}
