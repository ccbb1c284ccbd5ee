/*
 * Checks a thick plane used as an implicit function: a slab around a plane, whose value is 0
 * inside and on the faces and grows with the distance to the nearer face outside. SetPose takes
 * normal and origin together and fixes the distance that EvaluateFunction works with, so the tests
 * set a pose before they evaluate. Changing the origin alone updates what GetOrigin reports but
 * leaves the slab where it was.
 */
#include "vtkThickPlane.h"

#include <gtest/gtest.h>

#include <vtkNew.h>

#include <sstream>

TEST(ThickPlane, PoseFlipsTheNormalAwayFromTheOrigin)
{
  struct Case
  {
    double normal[3], origin[3], expectedNormal[3], expectedDistanceAt;
  };
  // expectedDistanceAt: a z whose value must be 0 (inside the slab).
  const Case cases[] = {
    {{0, 0, 1}, {0, 0, 5}, {0, 0, 1}, 5},
    {{0, 0, 1}, {0, 0, -5}, {0, 0, -1}, -5},
    {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}, 0},
    {{0, 0, -3}, {0, 0, 0}, {0, 0, -1}, 0},
  };
  for (const Case &c : cases)
  {
    vtkNew<vtkThickPlane> plane;
    plane->SetThickness(0.5);
    plane->SetPose(c.normal, c.origin);
    double n[3];
    plane->GetNormal(n);
    // In the second case the origin lies on the negative side of the given normal, so the normal
    // turns to (0, 0, -1). An origin at zero gives no side to prefer, and the sign is kept.
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(n[i], c.expectedNormal[i]);
    EXPECT_EQ(plane->EvaluateFunction(0.0, 0.0, c.expectedDistanceAt), 0.0);
    // The thickness counts from the mid-plane to each face: one unit away with thickness 0.5
    // leaves 1.0 - 0.5 = 0.5, with the same sign on both sides.
    EXPECT_DOUBLE_EQ(plane->EvaluateFunction(0.0, 0.0, c.expectedDistanceAt + 1.0), 0.5);
    EXPECT_DOUBLE_EQ(plane->EvaluateFunction(0.0, 0.0, c.expectedDistanceAt - 1.0), 0.5);
  }
}

TEST(ThickPlane, ValueInsideCountAndGradient)
{
  vtkNew<vtkThickPlane> plane;
  // A negative thickness is stored as its absolute value.
  plane->SetThickness(-0.5);
  EXPECT_EQ(plane->GetThickness(), 0.5);
  plane->SetPose(0, 0, 1, 0, 0, 5);
  plane->InsideCount = 0;
  double inside[3] = {1, 2, 5.3};
  EXPECT_EQ(plane->EvaluateFunction(inside), 0.0);
  EXPECT_EQ(plane->EvaluateFunction(0, 0, 5.5), 0.0) << "a point on a face is inside";
  EXPECT_EQ(plane->EvaluateFunction(0, 0, 4.5), 0.0);
  EXPECT_EQ(plane->InsideCount, 3);
  EXPECT_DOUBLE_EQ(plane->EvaluateFunction(0, 0, 6), 0.5);
  EXPECT_DOUBLE_EQ(plane->EvaluateFunction(0, 0, 4), 0.5);
  // The distance to the mid-plane is |-1 - 5| = 6, less 0.5.
  EXPECT_DOUBLE_EQ(plane->EvaluateFunction(0, 0, -1), 5.5);
  EXPECT_EQ(plane->InsideCount, 3);

  double g[3];
  // The gradient is the plane's normal wherever the point lies, even inside the slab where the
  // value is constant.
  plane->EvaluateGradient(inside, g);
  EXPECT_EQ(g[2], 1.0);
  double far[3] = {9, 9, 90};
  plane->EvaluateGradient(far, g);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[2], 1.0);
}

TEST(ThickPlane, NormalAndOriginAloneKeepTheDistance)
{
  vtkNew<vtkThickPlane> plane;
  plane->SetThickness(0.5);
  plane->SetPose(0, 0, 1, 0, 0, 5);
  const vtkMTimeType before = plane->GetMTime();
  plane->SetThickness(2.0);
  EXPECT_EQ(plane->GetMTime(), before) << "thickness does not mark modified";
  plane->SetThickness(0.5);
  plane->SetOrigin(0, 0, 20);
  EXPECT_GT(plane->GetMTime(), before);
  // Measured from the new origin the value would be 15 - 0.5 = 14.5.
  EXPECT_EQ(plane->EvaluateFunction(0, 0, 5), 0.0) << "distance stays until SetPose";
  EXPECT_EQ(plane->GetOrigin()[2], 20.0);
  plane->SetNormal(0, 0, 0);
  EXPECT_EQ(plane->GetNormal()[2], 1.0) << "a zero normal is ignored";
  plane->SetNormal(3, 0, 4);
  EXPECT_DOUBLE_EQ(plane->GetNormal()[0], 0.6);
  EXPECT_DOUBLE_EQ(plane->GetNormal()[2], 0.8);
}

TEST(ThickPlane, PrintSelfListsNormalOriginThickness)
{
  vtkNew<vtkThickPlane> plane;
  plane->SetThickness(1.5);
  plane->SetPose(0, 0, 1, 1, 2, 3);
  std::ostringstream out;
  plane->Print(out);
  EXPECT_NE(out.str().find("Normal: (0, 0, 1)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Origin: (1, 2, 3)\n"), std::string::npos);
  EXPECT_NE(out.str().find("Thickness: 1.5\n"), std::string::npos);
}
