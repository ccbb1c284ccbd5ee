// Point sets, the plane's 2-D millimetre and index coordinates, and
// per-slice string properties.
#include "vornDICOMTagPath.h"
#include "vornPlaneGeometry.h"
#include "vornPointSet.h"
#include "vornTemporoSpatialStringProperty.h"

#include <gtest/gtest.h>

// Identifiers belong to a time step: point 0 exists in step 0 and again in step 2 with other
// coordinates.
TEST(PointSet, PointsByIdAndTimeStep)
{
  auto points = vorn::PointSet::New();
  EXPECT_EQ(0, points->GetSize());
  vorn::Point3D p;
  p[0] = 1;
  p[1] = -2;
  p[2] = 3;
  points->InsertPoint(0, p, 0);
  p[0] = 5;
  points->InsertPoint(1, p, 0);
  // Inserting into step 2 also brings step 1 into being, empty, so the series counts three steps
  // with sizes 2, 0 and 1.
  points->InsertPoint(0, p, 2);
  EXPECT_EQ(2, points->GetSize(0));
  EXPECT_EQ(0, points->GetSize(1));
  EXPECT_EQ(1, points->GetSize(2));
  EXPECT_EQ(3u, points->GetPointSetSeriesSize());
  EXPECT_DOUBLE_EQ(5.0, points->GetPoint(1)[0]);
  // The x values in step 0 are 1 and 5, which are the first two entries of the bounds.
  EXPECT_DOUBLE_EQ(1.0, points->GetGeometry()->GetBounds()[0]);
  EXPECT_DOUBLE_EQ(5.0, points->GetGeometry()->GetBounds()[1]);
  EXPECT_FALSE(points->IndexExists(7));
  EXPECT_ANY_THROW(points->GetPoint(7));
}

TEST(PlaneGeometry, TwoDimensionalIndexIsMillimetresOverSpacing)
{
  auto plane = vorn::PlaneGeometry::New();
  vorn::Vector3D spacing;
  spacing[0] = 2.0;
  spacing[1] = 0.5;
  spacing[2] = 1.0;
  plane->SetSpacing(spacing);
  vorn::Point2D mm;
  mm[0] = 3.0;
  mm[1] = -1.0;
  vorn::Point2D index;
  plane->WorldToIndex(mm, index);
  // 3.0 / 2.0 gives 1.5 and -1.0 / 0.5 gives -2.0: the index is neither rounded nor clamped at
  // zero.
  EXPECT_DOUBLE_EQ(1.5, index[0]);
  EXPECT_DOUBLE_EQ(-2.0, index[1]);
  vorn::Point2D back;
  plane->IndexToWorld(index, back);
  EXPECT_DOUBLE_EQ(3.0, back[0]);
  EXPECT_DOUBLE_EQ(-1.0, back[1]);
}

TEST(TemporoSpatialStringProperty, ValuesPerTimeStepAndSlice)
{
  auto property = vorn::TemporoSpatialStringProperty::New("SEG");
  EXPECT_EQ("SEG", property->GetValueAsString());
  EXPECT_TRUE(property->HasValue(0, 0));
  property->SetValue(1, 4, "later");
  EXPECT_EQ("later", property->GetValue(1, 4));
  // Slice 3 falls back neither to its neighbour's "later" nor to the "SEG" of time step 0.
  EXPECT_EQ("", property->GetValue(1, 3));
  auto copy = property->Clone();
  EXPECT_TRUE(*copy == *property);
  copy->SetValue(1, 4, "changed");
  EXPECT_FALSE(*copy == *property);
  EXPECT_EQ("DICOM.0008.103E", vorn::GeneratePropertyNameForDICOMTag(0x0008, 0x103E));
  EXPECT_EQ("", vorn::DICOMTagPathToPropertyName(vorn::DICOMTagPath()));
  // Group and element are written as four hexadecimal digits each, and the any-selection adds [*]
  // after its tag: (0x62, 2) becomes 0062.0002.[*].
  EXPECT_EQ("DICOM.0062.0002.[*].0008.0100",
            vorn::DICOMTagPathToPropertyName(vorn::DICOMTagPath().AddAnySelection(0x62, 2).AddElement(8, 0x100)));
}
