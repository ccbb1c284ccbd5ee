/*
 * Checks planar figures against values worked out by hand or by a separate matrix product.
 * Ellipse() builds a four-point ellipse whose plane is then moved and turned in place, and the
 * first test compares its world points and normal with offset + R (u, v, 0). The other tests cover
 * extreme column lengths, the rules by which an ellipse's points follow each other, creation of
 * missing points, cloning and observer events.
 */
#include "vornBoolProperty.h"
#include "vornException.h"
#include "vornPlanarCircle.h"
#include "vornPlanarEllipse.h"
#include "vornPlanarFigureEvents.h"

#include <gtest/gtest.h>
#include <itkCommand.h>
#include <vnl/vnl_matrix_fixed.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
  using Point2D = vorn::PlanarFigure::Point2D;
  using Matrix = vnl_matrix_fixed<double, 3, 3>;

  Point2D P2(double u, double v)
  {
    Point2D p;
    p[0] = u;
    p[1] = v;
    return p;
  }

  // Turns about x first, then y, then z, since the rightmost factor acts first on a column vector.
  // Rotation(0, 0, pi / 2) takes the x axis to the y axis.
  Matrix Rotation(double ax, double ay, double az)
  {
    Matrix rx, ry, rz;
    rx.set_identity();
    ry.set_identity();
    rz.set_identity();
    rx(1, 1) = std::cos(ax), rx(1, 2) = -std::sin(ax), rx(2, 1) = std::sin(ax), rx(2, 2) = std::cos(ax);
    ry(0, 0) = std::cos(ay), ry(0, 2) = std::sin(ay), ry(2, 0) = -std::sin(ay), ry(2, 2) = std::cos(ay);
    rz(0, 0) = std::cos(az), rz(0, 1) = -std::sin(az), rz(1, 0) = std::sin(az), rz(1, 1) = std::cos(az);
    return rz * ry * rx;
  }

  /** An ellipse on an identity plane, moved by `offset` and turned by R (M := R M). */
  vorn::PlanarEllipse::Pointer Ellipse(const vnl_vector_fixed<double, 3> &offset, const Matrix &r)
  {
    auto plane = vorn::PlaneGeometry::New();
    plane->SetIdentity();
    auto ellipse = vorn::PlanarEllipse::New();
    ellipse->SetPlaneGeometry(plane);
    // Sets the centre and leaves it as the only point, so the three calls below append points 1 to
    // 3. The half axes are 3 long along u and 2 long along v.
    ellipse->PlaceFigure(P2(1, 2));
    ellipse->AddControlPoint(P2(4, 2));
    ellipse->AddControlPoint(P2(1, 4));
    ellipse->AddControlPoint(P2(1, 3));
    vorn::Vector3D move;
    for (unsigned int i = 0; i < 3; ++i)
      move[i] = offset[i];
    ellipse->GetGeometry(0)->Translate(move);
    auto *transform = ellipse->GetGeometry(0)->GetIndexToWorldTransform();
    // The offset is read before the matrix changes and written back after it, so the figure turns
    // about its plane's origin and the origin stays at `offset`.
    const auto translation = transform->GetOffset();
    transform->SetMatrix(itk::Matrix<double, 3, 3>(r) * transform->GetMatrix());
    transform->SetOffset(translation);
    return ellipse;
  }
} // namespace

TEST(VornPlanarEllipse, PlaneGeometryMapsNormalsAndProjects)
{
  struct Case
  {
    std::string name;
    vnl_vector_fixed<double, 3> offset;
    Matrix rotation;
  };
  Matrix identity;
  identity.set_identity();
  // The last case is half a turn about y: the normal becomes (0, 0, -1) and u runs along -x, so
  // the centre (1, 2) lands at (1 - 1, 1 + 2, 1) = (0, 3, 1).
  const std::vector<Case> cases{{"identity", {0, 0, 0}, identity},
                                {"translated", {10, -5, 3}, identity},
                                {"turned about z", {0, 0, 0}, Rotation(0, 0, 0.5)},
                                {"turned and moved", {7, 8, -9}, Rotation(0.3, -1.1, 2.0)},
                                {"face 6 of the box", {1, 1, 1}, Rotation(0, M_PI, 0)}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    auto ellipse = Ellipse(c.offset, c.rotation);
    const vorn::PlaneGeometry *plane = ellipse->GetPlaneGeometry();
    // Ellipse() moved the geometry of time step 0, so the checks below on `plane` rely on both
    // being the same object.
    ASSERT_EQ(plane, ellipse->GetGeometry(0)) << "the plane is the geometry of time step 0";
    ASSERT_EQ(ellipse->GetNumberOfControlPoints(), 4u);
    EXPECT_EQ(ellipse->GetControlPoint(1), P2(4, 2)) << "control points stay in plane coordinates";

    // Expected values: world = offset + R (u, v, 0); normal = R z.
    const vnl_vector_fixed<double, 3> normal = c.rotation * vnl_vector_fixed<double, 3>(0, 0, 1);
    const vnl_vector_fixed<double, 3> gotNormal = plane->GetNormalVnl();
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(gotNormal[i], normal[i], 1e-12);
    EXPECT_NEAR(plane->GetNormal().GetNorm(), 1.0, 1e-12) << "fiducial planes have thickness 1";
    for (unsigned int k = 0; k < 4; ++k)
    {
      const Point2D p = ellipse->GetControlPoint(k);
      const vnl_vector_fixed<double, 3> expected = c.offset + c.rotation * vnl_vector_fixed<double, 3>(p[0], p[1], 0);
      // Two routes lead from plane to world coordinates, the figure's own and the plane's Map, and
      // both have to give the expected point.
      const vorn::Point3D world = ellipse->GetWorldControlPoint(k);
      vorn::Point3D mapped;
      plane->Map(p, mapped);
      for (unsigned int i = 0; i < 3; ++i)
      {
        EXPECT_NEAR(world[i], expected[i], 1e-9);
        EXPECT_NEAR(mapped[i], expected[i], 1e-9);
      }
      // A point lifted off the plane along the normal projects back onto it.
      vorn::Point3D lifted;
      for (unsigned int i = 0; i < 3; ++i)
        lifted[i] = expected[i] + 2.5 * normal[i];
      const vorn::Point3D projected = plane->ProjectPointOntoPlane(lifted);
      for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NEAR(projected[i], expected[i], 1e-9);
    }
  }
}

TEST(VornPlanarEllipse, PlaneGeometryKeepsTheDirectionsOfLongAndShortColumns)
{
  // The unit frame turned by R, its columns then scaled: the plane is the
  // same whatever the lengths, also where their squares leave double's range.
  const Matrix r = Rotation(0.3, -1.1, 2.0);
  const vnl_vector_fixed<double, 3> offset(7, 8, -9);
  // The square of 1e308 overflows to infinity and that of 1e-300 underflows to zero, so a length
  // taken as a plain root of summed squares would lose the direction in both cases.
  for (const double scale : {1.0, 1e308, 1e-300})
  {
    SCOPED_TRACE(scale);
    auto plane = vorn::PlaneGeometry::New();
    itk::Matrix<double, 3, 3> matrix;
    for (unsigned int i = 0; i < 3; ++i)
      for (unsigned int j = 0; j < 3; ++j)
        matrix[i][j] = r(i, j) * scale;
    auto *transform = plane->GetIndexToWorldTransform();
    transform->SetMatrix(matrix);
    vorn::Vector3D translation;
    for (unsigned int i = 0; i < 3; ++i)
      translation[i] = offset[i];
    transform->SetOffset(translation);

    const vnl_vector_fixed<double, 3> normal = r.get_column(2), gotNormal = plane->GetNormalVnl();
    vorn::Point3D mapped, lifted;
    plane->Map(P2(3, -2), mapped);
    // The scale is left out on purpose: plane coordinates count world units along the columns'
    // directions, so (3, -2) means 3 units along the first and -2 along the second, however long
    // the columns are.
    const vnl_vector_fixed<double, 3> expected = offset + r * vnl_vector_fixed<double, 3>(3, -2, 0);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(gotNormal[i], normal[i], 1e-12);
      EXPECT_NEAR(mapped[i], expected[i], 1e-9);
      lifted[i] = expected[i] + 2.5 * normal[i];
    }
    // The distance is in world units too, not in multiples of the normal's length.
    EXPECT_NEAR(plane->SignedDistance(lifted), 2.5, 1e-9);
    const vorn::Point3D projected = plane->ProjectPointOntoPlane(lifted);
    Point2D back;
    // Mapping to plane coordinates drops the height above the plane, so the lifted point gives
    // back (3, -2).
    plane->Map(lifted, back);
    for (unsigned int i = 0; i < 3; ++i)
      EXPECT_NEAR(projected[i], expected[i], 1e-9);
    EXPECT_NEAR(back[0], 3, 1e-9);
    EXPECT_NEAR(back[1], -2, 1e-9);
  }
}

TEST(VornPlanarEllipse, PointsFollowTheCentreAndTheCircleRule)
{
  auto ellipse = vorn::PlanarEllipse::New();
  EXPECT_EQ(ellipse->GetNumberOfControlPoints(), 0u) << "a new ellipse has no control points";
  EXPECT_FALSE(ellipse->IsPlaced());
  ellipse->PlaceFigure(P2(0, 0));
  // A position of -1 appends.
  ellipse->AddControlPoint(P2(3, 0), -1);
  ellipse->AddControlPoint(P2(0, 2), -1);
  ellipse->AddControlPoint(P2(0, 1), -1);

  // The centre moves by (10, 5) and the other points by the same amount, for example (3, 0) to
  // (13, 5).
  ellipse->SetControlPoint(0, P2(10, 5));
  EXPECT_EQ(ellipse->GetControlPoint(0), P2(10, 5));
  EXPECT_EQ(ellipse->GetControlPoint(1), P2(13, 5));
  EXPECT_EQ(ellipse->GetControlPoint(2), P2(10, 7));
  EXPECT_EQ(ellipse->GetControlPoint(3), P2(10, 6));

  ellipse->SetControlPoint(1, P2(14, 5));
  EXPECT_EQ(ellipse->GetControlPoint(2), P2(10, 7)) << "an ellipse keeps its second axis";
  // Switching the rule on moves no point by itself; it takes effect when point 1 is next set.
  ellipse->SetTreatAsCircle(true);
  // The radius becomes 4. Point 2 keeps its direction from the centre, +v, and so goes from (10,
  // 7) to (10, 9), the same place as point 1: the axes are not forced to be perpendicular.
  ellipse->SetControlPoint(1, P2(10, 9));
  EXPECT_NEAR(ellipse->GetControlPoint(2)[1], 9, 1e-12) << "a circle's second axis takes the first one's radius";
  EXPECT_NEAR(ellipse->GetControlPoint(2)[0], 10, 1e-12) << "in its own direction";

  ellipse->AddControlPoint(P2(-1, -1), 1);
  EXPECT_EQ(ellipse->GetControlPoint(1), P2(-1, -1)) << "inserted before the given position";
  EXPECT_EQ(ellipse->GetNumberOfControlPoints(), 5u);
  ellipse->ResetNumberOfControlPoints(0);
  EXPECT_FALSE(ellipse->IsPlaced());
}

TEST(VornPlanarEllipse, MissingPointsAreCreatedOnlyOnRequest)
{
  // Calls go through the base class pointer, so the ellipse runs its override of SetControlPoint
  // and the circle the inherited version.
  for (vorn::PlanarFigure::Pointer figure :
       std::vector<vorn::PlanarFigure::Pointer>{vorn::PlanarEllipse::New().GetPointer(), vorn::PlanarCircle::New().GetPointer()})
  {
    SCOPED_TRACE(figure->GetNameOfClass());
    figure->PlaceFigure(P2(1, 1));
    // The index is checked before anything is stored, so the failed call leaves the count at 1.
    EXPECT_THROW(figure->SetControlPoint(5, P2(2, 3)), vorn::Exception);
    EXPECT_EQ(figure->GetNumberOfControlPoints(), 1u);
    // Growing from one point to six must leave the existing point 0 alone.
    figure->SetControlPoint(5, P2(2, 3), true);
    EXPECT_EQ(figure->GetNumberOfControlPoints(), 6u);
    EXPECT_EQ(figure->GetControlPoint(5), P2(2, 3));
    EXPECT_EQ(figure->GetControlPoint(0), P2(1, 1));
  }
}

TEST(VornPlanarEllipse, CloneIsIndependent)
{
  vnl_matrix_fixed<double, 3, 3> identity;
  identity.set_identity();
  auto original = Ellipse({1, 2, 3}, identity);
  // The flag is off by default, so finding it on in the copy shows that it was copied.
  original->SetTreatAsCircle(true);
  original->SetProperty("initiallyplaced", vorn::BoolProperty::New(true));
  auto copy = original->Clone();
  ASSERT_NE(copy->GetPlaneGeometry(), original->GetPlaneGeometry()) << "own plane";
  EXPECT_TRUE(copy->GetTreatAsCircle());
  ASSERT_EQ(copy->GetNumberOfControlPoints(), 4u);
  for (unsigned int k = 0; k < 4; ++k)
  {
    EXPECT_EQ(copy->GetControlPoint(k), original->GetControlPoint(k));
    EXPECT_EQ(copy->GetWorldControlPoint(k), original->GetWorldControlPoint(k));
  }
  EXPECT_TRUE(dynamic_cast<vorn::BoolProperty *>(copy->GetProperty("initiallyplaced").GetPointer()));

  // Taken before the copy is changed, as the reference for the original staying put.
  const vorn::Point3D before = original->GetWorldControlPoint(0);
  vorn::Vector3D move;
  move.Fill(7);
  // Changes the copy in both places where a figure keeps its position, the plane and the control
  // points, so sharing either would show in the original.
  copy->GetGeometry(0)->Translate(move);
  copy->SetControlPoint(2, P2(0, 0));
  EXPECT_EQ(original->GetWorldControlPoint(0), before);
  EXPECT_EQ(original->GetControlPoint(2), P2(1, 4));
  EXPECT_NEAR(copy->GetWorldControlPoint(0)[0], before[0] + 7, 1e-12);
}

TEST(VornPlanarFigureEvents, ObserversSeeEachEventKind)
{
  auto ellipse = vorn::PlanarEllipse::New();
  std::vector<std::string> seen;
  auto command = itk::CStyleCommand::New();
  command->SetClientData(&seen);
  // A lambda that captures nothing converts to the plain function pointer ITK expects, so the list
  // reaches it through the client data.
  command->SetCallback([](itk::Object *, const itk::EventObject &event, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(event.GetEventName());
  });
  // ITK also notifies an observer of events derived from the class it registered for, so this one
  // registration has to catch all three kinds below.
  ellipse->AddObserver(vorn::PlanarFigureEvent(), command);
  ellipse->InvokeEvent(vorn::SelectPlanarFigureEvent());
  ellipse->InvokeEvent(vorn::StartInteractionPlanarFigureEvent());
  ellipse->InvokeEvent(vorn::EndInteractionPlanarFigureEvent());
  EXPECT_EQ(seen, (std::vector<std::string>{"SelectPlanarFigureEvent", "StartInteractionPlanarFigureEvent",
                                            "EndInteractionPlanarFigureEvent"}));
}
