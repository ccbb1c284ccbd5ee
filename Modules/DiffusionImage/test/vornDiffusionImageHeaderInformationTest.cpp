#include "vornDiffusionImageHeaderInformation.h"

#include <gtest/gtest.h>

TEST(DiffusionImageHeaderInformation, StartsEmpty)
{
  auto record = vorn::DiffusionImageHeaderInformation::New();
  EXPECT_STREQ(record->GetNameOfClass(), "DiffusionImageHeaderInformation");
  EXPECT_EQ(record->GetClassHierarchy().at(0), "DiffusionImageHeaderInformation");
  EXPECT_TRUE(record->seriesDescription.empty());
  EXPECT_TRUE(record->patientName.empty());
  EXPECT_TRUE(record->dicomFileNames.empty());
  EXPECT_EQ(record->seriesNumber, 0);
  EXPECT_EQ(record->rowCount + record->columnCount + record->slicesPerVolume, 0);
  const float *floats[] = {
      record->pixelSpacing, record->imagePosition, record->rowAxis, record->columnAxis, record->sliceAxis};
  const int counts[] = {2, 3, 3, 3, 3};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < counts[i]; ++k)
      EXPECT_EQ(floats[i][k], 0.f);
  EXPECT_EQ(record->sliceThickness, 0.f);
  EXPECT_EQ(record->sliceSpacing, 0.f);
  EXPECT_EQ(record->bValue, 0.f);
  EXPECT_EQ(record->gradientDirection.two_norm(), 0.0);
}
