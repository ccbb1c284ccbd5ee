/*
 * Checks that a point set replaces points by identifier, grows by time step and keeps its
 * geometry's bounds around the points.
 */
#include "vornPointSet.h"

#include <gtest/gtest.h>

namespace
{
  vorn::Point3D P(double x, double y, double z)
  {
    vorn::Point3D p;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return p;
  }
} // namespace

TEST(PointSet, PointsByIdAndTimeStepBoundedByTheGeometry)
{
  auto points = vorn::PointSet::New();
  EXPECT_TRUE(points->IsEmpty());
  EXPECT_FALSE(points->IsInitialized());
  EXPECT_EQ(1u, points->GetTimeSteps());

  points->InsertPoint(4, P(1, 2, 3));
  points->InsertPoint(9, P(-1, 5, 0));
  points->InsertPoint(4, P(2, 2, 3)); // replaces
  EXPECT_EQ(2, points->GetSize());
  vorn::Point3D p = P(7, 7, 7);
  ASSERT_TRUE(points->GetPointIfExists(4, &p));
  EXPECT_EQ(P(2, 2, 3), p);
  // Refilled so that a write by the failed lookup would show.
  p = P(7, 7, 7);
  EXPECT_FALSE(points->GetPointIfExists(5, &p));
  EXPECT_EQ(P(7, 7, 7), p); // untouched
  // The bounds are a minimum and maximum per axis: (2, 2, 3) and (-1, 5, 0) give x -1 to 2, y 2 to
  // 5 and z 0 to 3.
  const auto &bounds = points->GetGeometry()->GetBounds();
  EXPECT_EQ((std::array<double, 6>{{-1, 2, 2, 5, 0, 3}}),
            (std::array<double, 6>{{bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]}}));

  // A later time step grows the time geometry; the others keep their points.
  points->InsertPoint(0, P(0, 0, 0), 2);
  EXPECT_EQ(3u, points->GetTimeSteps());
  EXPECT_TRUE(points->IsEmpty(1));
  EXPECT_EQ(1, points->GetSize(2));
  EXPECT_EQ(2, points->GetSize(0));
  // Step 7 lies past the last step, 2: it reads as empty and its lookup fails without throwing.
  EXPECT_EQ(0, points->GetSize(7));
  EXPECT_FALSE(points->GetPointIfExists(0, &p, 7));
  EXPECT_TRUE(points->IsInitialized());
}
