#ifndef vornPlanarFigureTestHelpers_h
#define vornPlanarFigureTestHelpers_h

#include "vornPlanarCircle.h"
#include "vornPlanarPolygon.h"

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace vorn
{
  namespace testing
  {
    /** The plane through origin spanned by x and y (unit spacing), with a
     *  normal of length two: extraction must not rely on a unit normal. */
    inline PlaneGeometry::Pointer MakeAxialPlane(double z)
    {
      auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
      matrix->SetElement(2, 2, 2.0);
      matrix->SetElement(2, 3, z);
      auto plane = PlaneGeometry::New();
      plane->SetIndexToWorldTransformByVtkMatrix(matrix);
      return plane;
    }

    template <class Figure>
    typename Figure::Pointer MakeFigure(double z, const std::vector<std::array<double, 2>> &points)
    {
      auto figure = Figure::New();
      figure->SetPlaneGeometry(MakeAxialPlane(z));
      for (const auto &p : points)
      {
        PlanarFigure::Point2D q;
        q[0] = p[0];
        q[1] = p[1];
        figure->AddControlPoint(q);
      }
      return figure;
    }

    /** Circle about the origin of the plane z = 0, radius 1. */
    inline PlanarCircle::Pointer UnitCircle() { return MakeFigure<PlanarCircle>(0, {{0, 0}, {1, 0}}); }

    /** The square of side 2 about the axis, in the plane z = 5. */
    inline PlanarPolygon::Pointer Square() { return MakeFigure<PlanarPolygon>(5, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}); }
  } // namespace testing
} // namespace vorn

#endif
