/*
 * Checks the colour ramps of vorn::LookupTable, its label table and the property that wraps a
 * table. Ramps are sampled at their ends and must differ there, without comparing exact colours.
 * Property equality follows the contents of the tables, cloning copies the table, and a change to
 * a table shows in the modification time of its property.
 */
#include "vornLookupTableProperty.h"

#include <gtest/gtest.h>
#include <vtkLookupTable.h>

#include <cmath>

TEST(LookupTable, EveryTypeHasAWorkingRamp)
{
  using T = vorn::LookupTable;
  const T::LookupTableType types[] = {T::GRAYSCALE,
                                      T::INVERSE_GRAYSCALE,
                                      T::HOT_IRON,
                                      T::JET,
                                      T::JET_TRANSPARENT,
                                      T::PLASMA,
                                      T::INFERNO,
                                      T::VIRIDIS,
                                      T::MAGMA,
                                      T::COOL_WARM,
                                      T::RAINBOW};
  // The numbers are pinned, so inserting a type in the middle of the enum fails here.
  EXPECT_EQ(T::JET, 3);
  EXPECT_EQ(T::JET_TRANSPARENT, 4);
  EXPECT_EQ(T::PLASMA, 5);
  EXPECT_EQ(T::MULTILABEL, 11);
  auto table = T::New();
  for (const auto type : types)
  {
    SCOPED_TRACE(type);
    table->SetType(type);
    EXPECT_EQ(table->GetActiveType(), type);
    double low[3], high[3];
    table->GetColor(0.0, low);
    table->GetColor(1.0, high);
    double difference = 0;
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_GE(low[c], 0.0);
      EXPECT_LE(high[c], 1.0);
      difference += std::abs(high[c] - low[c]);
    }
    // Summed over three channels: black to white gives 3, a constant table 0.
    EXPECT_GT(difference, 0.3);
  }
  table->SetType(T::GRAYSCALE);
  table->SetRange(0, 10);
  double mid[3];
  table->GetColor(5.0, mid);
  // 5 lies halfway between 0 and 10; the tolerance allows for a table with a finite number of
  // entries.
  EXPECT_NEAR(mid[0], 0.5, 0.01);
  table->SetType(T::JET_TRANSPARENT);
  EXPECT_EQ(table->GetOpacity(0.0), 0.0);
  EXPECT_EQ(table->GetOpacity(1.0), 1.0);
}

TEST(LookupTable, MultilabelKeepsOneColourPerLabel)
{
  auto table = vorn::LookupTable::New();
  table->SetType(vorn::LookupTable::MULTILABEL);
  const double *range = table->GetVtkLookupTable()->GetRange();
  EXPECT_EQ(range[0], 0.0);
  EXPECT_EQ(range[1], 255.0);
  double one[3], two[3];
  table->GetColor(1.0, one);
  table->GetColor(2.0, two);
  // The weights fold the three channels into one number, so a difference in a single channel
  // already shows.
  EXPECT_NE(one[0] + 10 * one[1] + 100 * one[2], two[0] + 10 * two[1] + 100 * two[2]);
  EXPECT_EQ(table->GetOpacity(0.0), 0.0);
}

TEST(LookupTableProperty, EqualTablesMakeEqualProperties)
{
  auto jet = vorn::LookupTable::New();
  jet->SetType(vorn::LookupTable::JET);
  auto otherJet = vorn::LookupTable::New();
  otherJet->SetType(vorn::LookupTable::JET);
  auto property = vorn::LookupTableProperty::New(jet);
  EXPECT_TRUE(*property == *vorn::LookupTableProperty::New(otherJet));
  // The range counts towards equality, not just the type.
  otherJet->SetRange(0, 2);
  EXPECT_FALSE(*property == *vorn::LookupTableProperty::New(otherJet));
  EXPECT_EQ(property->GetValueAsString(), "JET");

  auto clone = property->Clone();
  EXPECT_NE(clone->GetLookupTable(), jet.GetPointer());
  EXPECT_TRUE(*clone == *property);
  const auto time = property->GetMTime();
  // Changes the table and not the property, whose time has to advance all the same because it
  // still refers to jet.
  jet->SetType(vorn::LookupTable::VIRIDIS);
  EXPECT_GT(property->GetMTime(), time);
}
