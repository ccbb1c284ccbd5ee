#ifndef vornPlanarFigureTestHelpers_h
#define vornPlanarFigureTestHelpers_h

#include "vornPlanarCircle.h"
#include "vornPlanarPolygon.h"

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>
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

    /** A circle's file as the writer lays it out, of the plane's columns
     *  and the two control points given as text. */
    inline std::string CircleFile(const std::string &axis0,
                                  const std::string &axis1,
                                  const std::string &normal,
                                  const std::string &origin,
                                  const std::array<std::string, 2> &centre,
                                  const std::array<std::string, 2> &rim)
    {
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlanarFigure kind=\"circle\">\n    <Plane axis0=\"" + axis0 +
             "\" axis1=\"" + axis1 + "\" normal=\"" + normal + "\" origin=\"" + origin + "\"/>\n    <ControlPoint u=\"" +
             centre[0] + "\" v=\"" + centre[1] + "\"/>\n    <ControlPoint u=\"" + rim[0] + "\" v=\"" + rim[1] +
             "\"/>\n</PlanarFigure>\n";
    }

    /** A polygon's file in the plane z = 0, of its corners (u, v) given as text. */
    inline std::string PolygonFile(const std::vector<std::array<std::string, 2>> &corners)
    {
      std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PlanarFigure kind=\"polygon\">\n    <Plane "
                         "axis0=\"1 0 0\" axis1=\"0 1 0\" normal=\"0 0 2\" origin=\"0 0 0\"/>\n";
      for (const auto &corner : corners)
        text += "    <ControlPoint u=\"" + corner[0] + "\" v=\"" + corner[1] + "\"/>\n";
      return text + "</PlanarFigure>\n";
    }

    /** Figures given with numbers at the edge of double's range, and the
     *  fibers of FigureCaseFibers they select; or, where no plane or no
     *  point can be formed from them, the reason of their refusal. */
    struct FigureCase
    {
      const char *what;
      std::string text;
      std::vector<unsigned int> fibers; // when read
      const char *refusal = nullptr;    // when refused
    };

    /** Along z through (0.2, 0.2), (0, 0) and (5, 5): the unit circle about
     *  the origin in z = 0 holds the first two. */
    inline std::vector<std::vector<std::array<double, 3>>> FigureCaseFibers()
    {
      return {{{0.2, 0.2, 6}, {0.2, 0.2, -1}}, {{0, 0, 1}, {0, 0, -1}}, {{5, 5, 6}, {5, 5, -1}}};
    }

    inline std::vector<FigureCase> FigureCases()
    {
      const std::string x = "1 0 0", y = "0 1 0", z = "0 0 2", o = "0 0 0";
      const std::array<std::string, 2> centre{"0", "0"}, rim{"1", "0"};
      return {
        // A plane of long columns is the plane of their directions.
        {"a long axis", CircleFile("1e308 0 0", y, z, o, centre, rim), {0, 1}},
        {"a long normal", CircleFile(x, y, "0 0 1e308", o, centre, rim), {0, 1}},
        {"a long normal turned back", CircleFile(x, y, "0 0 -1e308", o, centre, rim), {0, 1}},
        {"long axes turned about z",
         CircleFile("1e308 1e308 0", "-1e308 1e308 0", "0 0 1e300", o, centre, rim), {0, 1}},
        // Distances whose squares overflow still compare.
        {"a far circle", CircleFile(x, y, z, o, {"1e200", "0"}, {"1.5e200", "0"}), {}},
        {"a far circle that reaches back", CircleFile(x, y, z, o, {"1e200", "0"}, {"-1e200", "0"}), {0, 1, 2}},
        {"a circle that holds all", CircleFile(x, y, z, o, centre, {"-1e300", "0"}), {0, 1, 2}},
        {"a far origin taken back by the centre", CircleFile(x, y, z, "1e300 0 0", {"-1e300", "0"}, {"-1e300", "1"}),
         {0, 1}},
        {"a square of side 2e100", PolygonFile({{"-1e100", "-1e100"}, {"1e100", "-1e100"}, {"1e100", "1e100"}, {"-1e100", "1e100"}}),
         {0, 1, 2}},
        {"a square of side 2e300", PolygonFile({{"-1e300", "-1e300"}, {"1e300", "-1e300"}, {"1e300", "1e300"}, {"-1e300", "1e300"}}),
         {0, 1, 2}},
        {"a far square", PolygonFile({{"1e100", "1e100"}, {"2e100", "1e100"}, {"2e100", "2e100"}, {"1e100", "2e100"}}), {}},
        // No plane, no point.
        {"a normal of no length", CircleFile(x, y, "0 0 0", o, centre, rim), {},
         "its plane is no plane: the normal (0, 0, 0) has no length"},
        {"an axis of no length", CircleFile(x, "0 0 0", z, o, centre, rim), {},
         "its plane is no plane: the axis1 (0, 0, 0) has no length"},
        {"a normal of almost no length", CircleFile(x, y, "0 0 1e-320", o, centre, rim), {},
         "has a length below 1e-06"},
        {"an axis longer than any number", CircleFile("1.5e308 1.5e308 0", "-1 1 0", z, o, centre, rim), {},
         "the axis0 (1.5e+308, 1.5e+308, 0) has a length beyond the range of numbers"},
        {"long axes at no right angle", CircleFile("1e308 0 0", "1e308 1e308 0", z, o, centre, rim), {},
         "the plane's axis0 and axis1 are not at right angles"},
        {"a centre beyond the range of numbers", CircleFile(x, y, z, "1.5e308 0 0", {"1.5e308", "0"}, rim), {},
         "control point 0 lies beyond the range of numbers"},
      };
    }
  } // namespace testing
} // namespace vorn

#endif
