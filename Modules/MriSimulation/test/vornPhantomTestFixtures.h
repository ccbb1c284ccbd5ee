#ifndef vornPhantomTestFixtures_h
#define vornPhantomTestFixtures_h

// Fiducial ellipses built in code for the phantom filter tests, and the
// geometry the tests check the fibers against.

#include "vornFiberBundle.h"
#include "vornPlanarEllipse.h"

#include <vnl/vnl_matrix_fixed.h>
#include <vnl/vnl_vector_fixed.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

namespace vorn
{
  namespace testing
  {
    using PhantomVector = vnl_vector_fixed<double, 3>;
    using M3 = vnl_matrix_fixed<double, 3, 3>;

    inline M3 Identity3()
    {
      M3 m;
      m.set_identity();
      return m;
    }

    /** Rotation about x by the angle (radians). */
    inline M3 RotationX(double angle)
    {
      M3 m = Identity3();
      m(1, 1) = std::cos(angle), m(1, 2) = -std::sin(angle), m(2, 1) = std::sin(angle), m(2, 2) = std::cos(angle);
      return m;
    }

    /** An ellipse whose plane has its origin at `origin` and axes R x, R y
     *  (normal R z); in that plane the centre is `centre2d`, the first axis
     *  points at `axisDegrees` with radius r1, the second (perpendicular) has
     *  radius r2, and the twist reference lies at `twistDegrees`. */
    inline PlanarEllipse::Pointer MakeFiducial(const PhantomVector &origin, const M3 &rotation, double r1, double r2,
                                               double twistDegrees = 0, double axisDegrees = 0, double cu = 0,
                                               double cv = 0)
    {
      auto plane = PlaneGeometry::New();
      plane->SetIdentity();
      auto *transform = plane->GetIndexToWorldTransform();
      transform->SetMatrix(itk::Matrix<double, 3, 3>(rotation));
      Point3D o;
      for (unsigned int i = 0; i < 3; ++i)
        o[i] = origin[i];
      plane->SetOrigin(o);

      const double a = axisDegrees * M_PI / 180;
      const double t = twistDegrees * M_PI / 180;
      auto ellipse = PlanarEllipse::New();
      ellipse->SetPlaneGeometry(plane);
      PlanarFigure::Point2D p;
      p[0] = cu, p[1] = cv;
      ellipse->PlaceFigure(p);
      p[0] = cu + r1 * std::cos(a), p[1] = cv + r1 * std::sin(a);
      ellipse->AddControlPoint(p);
      p[0] = cu - r2 * std::sin(a), p[1] = cv + r2 * std::cos(a);
      ellipse->AddControlPoint(p);
      p[0] = cu + std::cos(t), p[1] = cv + std::sin(t);
      ellipse->AddControlPoint(p);
      return ellipse;
    }

    /** A fiducial's view of a world point: distance from its plane and the
     *  coordinates (u, v) along its two axes, relative to its centre. */
    struct EllipseCoordinates
    {
      double distance;
      double u;
      double v;
    };

    inline EllipseCoordinates InEllipse(const PlanarEllipse *ellipse, const PhantomVector &world)
    {
      const PlaneGeometry *plane = ellipse->GetPlaneGeometry();
      const auto o = plane->GetOrigin();
      const PhantomVector d = world - PhantomVector(o[0], o[1], o[2]);
      PhantomVector e0 = plane->GetMatrixColumn(0), e1 = plane->GetMatrixColumn(1), n = plane->GetMatrixColumn(2);
      e0.normalize(), e1.normalize(), n.normalize();
      const auto c0 = ellipse->GetControlPoint(0);
      const auto c1 = ellipse->GetControlPoint(1);
      const double pu = dot_product(d, e0) - c0[0];
      const double pv = dot_product(d, e1) - c0[1];
      double ax = c1[0] - c0[0], ay = c1[1] - c0[1];
      const double length = std::hypot(ax, ay);
      ax /= length, ay /= length;
      return {dot_product(d, n), pu * ax + pv * ay, -pu * ay + pv * ax};
    }

    inline double Radius(const PlanarEllipse *ellipse, unsigned int axisPoint)
    {
      return ellipse->GetControlPoint(axisPoint).EuclideanDistanceTo(ellipse->GetControlPoint(0));
    }

    /** The fibers' points, fiber by fiber. */
    inline std::vector<std::vector<PhantomVector>> FiberPoints(FiberBundle *bundle)
    {
      std::vector<std::vector<PhantomVector>> fibers;
      vtkPolyData *polyData = bundle->GetFiberPolyData();
      for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i)
      {
        vtkCell *cell = polyData->GetCell(i);
        std::vector<PhantomVector> points;
        for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k)
        {
          double p[3];
          cell->GetPoints()->GetPoint(k, p);
          points.emplace_back(p[0], p[1], p[2]);
        }
        fibers.push_back(points);
      }
      return fibers;
    }
  } // namespace testing
} // namespace vorn

#endif
