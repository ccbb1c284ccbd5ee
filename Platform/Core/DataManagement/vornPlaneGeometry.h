#ifndef vornPlaneGeometry_h
#define vornPlaneGeometry_h

#include "vornBaseGeometry.h"

namespace vorn
{
  /** One slice of a 3-D geometry: its bounds span x and y in index units and
   *  z from 0 to 1; the third matrix column is the plane normal scaled by the
   *  slice thickness. */
  class PlaneGeometry : public BaseGeometry
  {
  public:
    vornClassMacro(PlaneGeometry, BaseGeometry);
    itkFactorylessNewMacro(Self);
    vornCloneMacro(PlaneGeometry);

    /** The third matrix column: unit normal times the slice thickness. */
    Vector3D GetNormal() const;
    /** The unit normal (the third matrix column's direction). */
    VnlVector GetNormalVnl() const;

    /** The plane's own 2-D frame, in millimetres: its origin is the world
     *  position of index (0, 0) and its axes are the first two matrix
     *  columns, each of unit length. Map(2-D, world) gives the world point
     *  of a 2-D point; Map(world, 2-D) the 2-D point of the world point's
     *  projection onto the plane. */
    void Map(const Point2D &pt2d_mm, Point3D &pt3d_mm) const;
    void Map(const Point3D &pt3d_mm, Point2D &pt2d_mm) const;
    /** Distance of a world point from the plane, positive on the side the normal points to. */
    ScalarType SignedDistance(const Point3D &pt3d_mm) const;
    /** The foot of the perpendicular from a world point onto the plane. */
    Point3D ProjectPointOntoPlane(const Point3D &pt3d_mm) const;

  protected:
    PlaneGeometry() = default;
    PlaneGeometry(const PlaneGeometry &other) = default;
  };
} // namespace vorn

#endif
