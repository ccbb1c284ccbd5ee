/*
 * Checks geometries that map index coordinates to world millimetres, from a single volume up to
 * planes stacked into slices and a series of time steps. Expected values are either worked out by
 * hand from small bounds and spacings or compared across two routes, such as a round trip or a VTK
 * matrix. The oblique helper supplies a rotated, anisotropic case, where mistakes hidden by an
 * identity matrix show up. Further checks cover independence: changing a clone must leave its
 * source alone, and time steps must hold geometries of their own.
 */
#include "vornGeometry3D.h"
#include "vornProportionalTimeGeometry.h"
#include "vornSlicedGeometry3D.h"

#include <gtest/gtest.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>

#include <cmath>

namespace
{
  /** A rotation about (1, 2, 2)/3 by 0.7 rad, times diag(2, 1, 3), origin (10, -5, 2.5). */
  vorn::Geometry3D::Pointer ObliqueGeometry()
  {
    // The axis has length 1 (1/9 + 4/9 + 4/9), which the rotation formula below relies on. The
    // loop fills in the symmetric part, cos times identity plus (1 - cos) times the axis' outer
    // product.
    const double axis[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double angle = 0.7, c = std::cos(angle), s = std::sin(angle);
    vorn::AffineTransform3D::MatrixType m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] = (i == j ? c : 0.0) + (1 - c) * axis[i] * axis[j];
    // The antisymmetric part, sin times the cross-product matrix of the axis, fixes the sense of
    // the rotation.
    m[0][1] -= s * axis[2];
    m[1][0] += s * axis[2];
    m[0][2] += s * axis[1];
    m[2][0] -= s * axis[1];
    m[1][2] -= s * axis[0];
    m[2][1] += s * axis[0];
    const double spacing[3] = {2.0, 1.0, 3.0};
    // Scales column j by spacing[j]. The rotation's columns have unit length, so the lengths of
    // the result's columns are exactly the spacings 2, 1 and 3.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] *= spacing[j];
    auto geometry = vorn::Geometry3D::New();
    geometry->GetIndexToWorldTransform()->SetMatrix(m);
    vorn::Point3D origin;
    origin[0] = 10;
    origin[1] = -5;
    origin[2] = 2.5;
    geometry->SetOrigin(origin);
    return geometry;
  }
} // namespace

TEST(Geometry, FreshGeometry3D)
{
  auto g = vorn::Geometry3D::New();
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(g->GetOrigin()[i], 0.0);
    EXPECT_EQ(g->GetSpacing()[i], 1.0);
    EXPECT_EQ(g->GetBounds()[2 * i], 0.0);
    EXPECT_EQ(g->GetBounds()[2 * i + 1], 1.0);
  }
  EXPECT_TRUE(g->GetIndexToWorldTransform()->GetMatrix().GetVnlMatrix().is_identity());
  EXPECT_FALSE(g->GetImageGeometry());
}

TEST(Geometry, ExtentCentreAndDiagonalOfABoundsOnlyGeometry)
{
  auto g = vorn::Geometry3D::New();
  const float bounds[6] = {-1.0f, 3.0f, 2.0f, 5.0f, 0.0f, 12.0f};
  g->SetFloatBounds(bounds);
  // Each extent is maximum minus minimum, so 3 - (-1) = 4 along x. With unit spacing the diagonal
  // is sqrt(16 + 9 + 144) = 13.
  EXPECT_DOUBLE_EQ(g->GetExtent(0), 4.0);
  EXPECT_DOUBLE_EQ(g->GetExtent(1), 3.0);
  EXPECT_DOUBLE_EQ(g->GetExtent(2), 12.0);
  EXPECT_DOUBLE_EQ(g->GetExtentInMM(2), 12.0);
  EXPECT_DOUBLE_EQ(g->GetDiagonalLength(), 13.0);
  const vorn::Point3D centre = g->GetCenter();
  EXPECT_DOUBLE_EQ(centre[0], 1.0);
  EXPECT_DOUBLE_EQ(centre[1], 3.5);
  EXPECT_DOUBLE_EQ(centre[2], 6.0);

  // The x pair runs from 1 down to 0. The extent read after the throw is still 4, so refused
  // bounds must leave the earlier ones in place.
  const double inverted[6] = {1, 0, 0, 1, 0, 1};
  EXPECT_THROW(g->SetFloatBounds(inverted), vorn::Exception);
  EXPECT_DOUBLE_EQ(g->GetExtent(0), 4.0);
}

TEST(Geometry, ImageGeometryPutsIndexIAtTheCentreOfVoxelI)
{
  auto g = vorn::Geometry3D::New();
  const double bounds[6] = {0, 4, 0, 2, 0, 1};
  g->SetFloatBounds(bounds);
  g->SetImageGeometry(true);
  vorn::Vector3D spacing;
  spacing[0] = 2;
  spacing[1] = 1;
  spacing[2] = 1;
  g->SetSpacing(spacing);
  // Voxels 0..3 along x: centre at index 1.5, i.e. 3 mm.
  EXPECT_DOUBLE_EQ(g->GetCenter()[0], 3.0);
  // Four voxels of 2 mm: the half-voxel shift moves the centre but not the size.
  EXPECT_DOUBLE_EQ(g->GetExtentInMM(0), 8.0);
  vorn::Point3D index;
  index.Fill(0.0);
  // Continuous indices reach half a voxel beyond the outer centres: -0.5 and 3.5 still count as
  // inside, 3.6 does not.
  index[0] = -0.5;
  EXPECT_TRUE(g->IsIndexInside(index));
  index[0] = 3.5;
  EXPECT_TRUE(g->IsIndexInside(index));
  index[0] = 3.6;
  EXPECT_FALSE(g->IsIndexInside(index));
  // Whole-number indices name voxels, so 3 is the last one along x and 4 is already outside.
  itk::Index<3> voxel = {{3, 1, 0}};
  EXPECT_TRUE(g->IsIndexInside(voxel));
  voxel[0] = 4;
  EXPECT_FALSE(g->IsIndexInside(voxel));
}

TEST(Geometry, IndexWorldRoundTripOnAnObliqueGeometry)
{
  auto g = ObliqueGeometry();
  EXPECT_NEAR(g->GetSpacing()[0], 2.0, 1e-12);
  EXPECT_NEAR(g->GetSpacing()[1], 1.0, 1e-12);
  EXPECT_NEAR(g->GetSpacing()[2], 3.0, 1e-12);

  // Lies outside the default bounds of 0 to 1 on every axis, so its world point must be outside
  // too; the 0.5 point further down is the middle of the box.
  vorn::Point3D index;
  index[0] = 1.25;
  index[1] = -3;
  index[2] = 7.5;
  vorn::Point3D world, back;
  g->IndexToWorld(index, world);
  g->WorldToIndex(world, back);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(back[i], index[i], 1e-12);
  EXPECT_FALSE(g->IsInside(world));
  index.Fill(0.5);
  g->IndexToWorld(index, world);
  EXPECT_TRUE(g->IsInside(world));

  // Column 0 is direction 0 times the spacing; SetSpacing keeps direction and origin.
  const auto column = g->GetMatrixColumn(0);
  vorn::Vector3D spacing;
  spacing[0] = 4;
  spacing[1] = 1;
  spacing[2] = 3;
  // Copied before SetSpacing, because the loop compares the changed geometry with the old values.
  const vorn::Point3D origin = g->GetOrigin();
  g->SetSpacing(spacing);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(g->GetMatrixColumn(0)[i], 2 * column[i], 1e-12);
    EXPECT_EQ(g->GetOrigin()[i], origin[i]);
  }
  // A zero spacing would collapse an axis and leave the matrix without an inverse for
  // WorldToIndex.
  spacing[1] = 0;
  EXPECT_THROW(g->SetSpacing(spacing), vorn::Exception);
}

TEST(Geometry, VtkMatrixRoundTripAndClone)
{
  auto g = ObliqueGeometry();
  vtkMatrix4x4 *m = g->GetVtkMatrix();
  EXPECT_DOUBLE_EQ(m->GetElement(0, 3), 10.0);
  // The fourth component is 1 so that MultiplyPoint applies the translation; TransformPoint
  // further down reads just the first three.
  double in[4] = {1, 2, 3, 1}, out[4];
  m->MultiplyPoint(in, out);
  vorn::Point3D index, world;
  index[0] = 1;
  index[1] = 2;
  index[2] = 3;
  g->IndexToWorld(index, world);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], world[i], 1e-12);
  double transformed[3];
  g->GetVtkTransform()->TransformPoint(in, transformed);
  EXPECT_NEAR(transformed[2], world[2], 1e-12);

  // out still holds the first geometry's result, so this shows that the matrix alone carries the
  // whole mapping to a fresh geometry.
  auto other = vorn::Geometry3D::New();
  other->SetIndexToWorldTransformByVtkMatrix(m);
  other->IndexToWorld(index, world);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], world[i], 1e-12);

  // Moving the clone to 0 must leave the source's origin at 10, which fails if both share one
  // transform.
  auto clone = g->Clone();
  vorn::Point3D moved;
  moved.Fill(0.0);
  clone->SetOrigin(moved);
  EXPECT_EQ(g->GetOrigin()[0], 10.0);
  EXPECT_STREQ(clone->GetNameOfClass(), "Geometry3D");
}

TEST(Geometry, SlicedGeometryPlanesAndTimeGeometryClones)
{
  auto plane = vorn::PlaneGeometry::New();
  const double bounds[6] = {0, 4, 0, 5, 0, 1};
  plane->SetFloatBounds(bounds);
  plane->SetImageGeometry(true);
  vorn::Vector3D spacing;
  spacing[0] = 1;
  spacing[1] = 1;
  spacing[2] = 2.5;
  plane->SetSpacing(spacing);
  auto sliced = vorn::SlicedGeometry3D::New();
  // The plane's z spacing becomes the slice distance: slice 2 starts at 2 * 2.5 = 5. The normal
  // carries that distance as its length and is not a unit vector.
  sliced->InitializeEvenlySpaced(plane, 6);
  EXPECT_EQ(sliced->GetSlices(), 6u);
  EXPECT_DOUBLE_EQ(sliced->GetExtent(2), 6.0);
  EXPECT_TRUE(sliced->GetImageGeometry());
  EXPECT_DOUBLE_EQ(sliced->GetPlaneGeometry(2)->GetOrigin()[2], 5.0);
  EXPECT_DOUBLE_EQ(sliced->GetPlaneGeometry(0)->GetNormal()[2], 2.5);
  // Slices are numbered 0 to 5. Asking for slice 6 gives null, while asking for a stack of no
  // slices throws.
  EXPECT_EQ(sliced->GetPlaneGeometry(6), nullptr);
  EXPECT_THROW(sliced->InitializeEvenlySpaced(plane, 0), vorn::Exception);

  auto time = vorn::ProportionalTimeGeometry::New();
  time->Initialize(sliced, 3);
  EXPECT_EQ(time->CountTimeSteps(), 3u);
  EXPECT_TRUE(time->IsValidTimeStep(2));
  EXPECT_FALSE(time->IsValidTimeStep(3));
  EXPECT_EQ(time->GetGeometryForTimeStep(3), nullptr);
  // Every comparison is of addresses: the steps tested are separate objects and not the geometry
  // passed in, yet they keep its class.
  EXPECT_NE(time->GetGeometryForTimeStep(0), time->GetGeometryForTimeStep(1));
  EXPECT_NE(time->GetGeometryForTimeStep(0).GetPointer(), sliced.GetPointer());
  EXPECT_STREQ(time->GetGeometryForTimeStep(1)->GetNameOfClass(), "SlicedGeometry3D");

  // Handing the time geometry one of its own geometries (as data->SetGeometry(data->GetGeometry(0)) does).
  auto shifted = sliced->Clone();
  vorn::Point3D origin;
  origin.Fill(7.0);
  shifted->SetOrigin(origin);
  time->SetTimeStepGeometry(shifted, 0);
  const vorn::BaseGeometry *held = time->GetGeometryForTimeStep(0).GetPointer(); // owned by time alone
  // held points at step 0, which this call replaces. The geometry has to stay alive until the last
  // step has been filled from it, or later steps would be copied from freed memory.
  time->ReplaceTimeStepGeometries(held);
  for (unsigned int t = 0; t < 3; ++t)
    EXPECT_DOUBLE_EQ(time->GetGeometryForTimeStep(t)->GetOrigin()[1], 7.0) << t;

  const auto hierarchy = sliced->GetClassHierarchy();
  // Stops the test here if the list is too short, as the next lines index it. The most derived
  // class comes first.
  ASSERT_GE(hierarchy.size(), 2u);
  EXPECT_EQ(hierarchy[0], "SlicedGeometry3D");
  EXPECT_EQ(hierarchy[1], "BaseGeometry");
}
