/*
 * Checks that a surface's geometry takes its extent from the poly data while its position stays
 * with the origin set beforehand, and that data set at a later time step lengthens the surface.
 */
#include "vornSurface.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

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

TEST(Surface, GeometryFollowsThePolyDataBoundsAndKeepsItsOrigin)
{
  auto surface = vorn::Surface::New();
  EXPECT_FALSE(surface->IsInitialized());
  EXPECT_EQ(surface->GetVtkPolyData(), nullptr);
  EXPECT_EQ(surface->GetTimeSteps(), 1u);

  // A sphere of radius 5 around 0, moved to (20, 0, 0) by the origin.
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(5);
  sphere->SetThetaResolution(20);
  sphere->SetPhiResolution(20);
  sphere->Update();
  surface->GetGeometry(0)->SetOrigin(P(20, 0, 0));
  surface->SetVtkPolyData(sphere->GetOutput());
  EXPECT_TRUE(surface->IsInitialized());
  EXPECT_EQ(surface->GetGeometry(0)->GetOrigin(), P(20, 0, 0));
  // The box spans about 15 to 25 in x. The point (15.1, 4.9, -4.9) is about 8.5 from the centre,
  // outside the sphere but inside its bounding box, so the bounds decide.
  EXPECT_TRUE(surface->GetGeometry(0)->IsInside(P(24.9, 0, 0)));
  EXPECT_TRUE(surface->GetGeometry(0)->IsInside(P(15.1, 4.9, -4.9)));
  // Would be inside if the origin had gone back to 0.
  EXPECT_FALSE(surface->GetGeometry(0)->IsInside(P(4.9, 0, 0)));
  EXPECT_FALSE(surface->GetGeometry(0)->IsInside(P(25.1, 0, 0)));

  // A later time step adds steps with the last geometry; earlier ones stay.
  surface->SetVtkPolyData(sphere->GetOutput(), 2);
  EXPECT_EQ(surface->GetTimeSteps(), 3u);
  EXPECT_EQ(surface->GetVtkPolyData(1), nullptr);
  EXPECT_EQ(surface->GetVtkPolyData(2), sphere->GetOutput());
  EXPECT_EQ(surface->GetGeometry(2)->GetOrigin(), P(20, 0, 0));
  EXPECT_EQ(surface->GetVtkPolyData(0), sphere->GetOutput());
  // A step past the end gives null.
  EXPECT_EQ(surface->GetVtkPolyData(7), nullptr);
}
