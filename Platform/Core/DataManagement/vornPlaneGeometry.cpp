/*
 * Converts between world points, the plane's own 2-D frame in millimetres and index units. Map,
 * SignedDistance and ProjectPointOntoPlane measure from the origin along matrix columns that
 * UnitColumn has brought to unit length, so their results are distances whatever the spacing.
 * WorldToIndex and IndexToWorld then bring in the spacing of the first two axes.
 */
#include "vornPlaneGeometry.h"

#include <algorithm>
#include <cmath>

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
  /** Column j scaled to unit length; a column of no length stays as it is.
   *  Where the squares of its components leave double's range (a column of
   *  1e308 or 1e-300), it is divided by its largest component first, so
   *  that it keeps its direction. */
  vorn::BaseGeometry::VnlVector UnitColumn(const vorn::PlaneGeometry &plane, unsigned int j)
  {
    vorn::BaseGeometry::VnlVector column = plane.GetMatrixColumn(j);
    const double length = column.magnitude();
    // Below 1e-150 the squares fall under about 1e-300, near the bottom of double's range, and the
    // length loses its accuracy; a column of 1e308 gives an infinite length instead.
    if (length > 1e-150 && std::isfinite(length))
      return column / length;
    const double largest = std::max({std::fabs(column[0]), std::fabs(column[1]), std::fabs(column[2])});
    if (largest > 0.0 && std::isfinite(largest))
    {
      // The largest component is now 1 in magnitude, so the second length lies between 1 and the
      // square root of 3 and can neither overflow nor vanish.
      column /= largest;
      column /= column.magnitude();
    }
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
  // With u = (1, 0, 0), v = (0, 1, 0) and origin (10, 0, 0), the world point (13, 4, 5) gives (3,
  // 4): the offset along the normal drops out because the axes are perpendicular to it.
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
  // The unit normal is needed here: with a slice thickness of 5, a point one slice up is 5 away,
  // while the raw third column would give 25.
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

void vorn::PlaneGeometry::WorldToIndex(const Point2D &pt_mm, Point2D &pt_units) const
{
  // No origin is subtracted, as the 2-D frame already starts at index (0, 0): 6 mm at a spacing of
  // 2 is index 3.
  const Vector3D spacing = this->GetSpacing();
  pt_units[0] = pt_mm[0] / spacing[0];
  pt_units[1] = pt_mm[1] / spacing[1];
}

void vorn::PlaneGeometry::IndexToWorld(const Point2D &pt_units, Point2D &pt_mm) const
{
  const Vector3D spacing = this->GetSpacing();
  pt_mm[0] = pt_units[0] * spacing[0];
  pt_mm[1] = pt_units[1] * spacing[1];
}
