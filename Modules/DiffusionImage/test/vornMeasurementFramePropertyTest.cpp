/*
 * Exercises the measurement frame property as a value: its default, its constructor, setter,
 * assignment and clone, and its comparison. The objects a and b are carried through the whole
 * test, so each step starts from the state the one before left. The last lines cover the class
 * names and the empty text and JSON forms.
 */
#include "vornDiffusionTestSupport.h"
#include "vornMeasurementFrameProperty.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using vorn::MeasurementFrameProperty;

TEST(MeasurementFrameProperty, DefaultIsTheZeroMatrixAndValuesAreCopies)
{
  auto a = MeasurementFrameProperty::New();
  EXPECT_EQ(a->GetMeasurementFrame(), vorn::MeasurementFrameType(0.0)) << "not the identity";
  EXPECT_TRUE(*a == *MeasurementFrameProperty::New());

  vorn::MeasurementFrameType frame = vorn::testing::Rotation(0, 90);
  auto b = MeasurementFrameProperty::New(frame);
  frame(0, 0) = 5;
  EXPECT_EQ(b->GetMeasurementFrame()(0, 0), 1) << "the constructor copies";
  EXPECT_FALSE(*a == *b);

  const itk::ModifiedTimeType before = a->GetMTime();
  a->SetMeasurementFrame(b->GetMeasurementFrame());
  EXPECT_EQ(a->GetMTime(), before) << "setters leave the modification time alone";
  EXPECT_TRUE(*a == *b);
  vorn::MeasurementFrameType changed = b->GetMeasurementFrame();
  // Doubles near 1 are about 2.2e-16 apart, so adding 1e-15 survives rounding in a rotation's
  // element and the frames really differ.
  changed(2, 1) += 1e-15;
  a->SetMeasurementFrame(changed);
  EXPECT_FALSE(*a == *b) << "exact comparison";

  EXPECT_TRUE(a->AssignProperty(*b));
  auto clone = b->Clone();
  // Zeroing b only now shows that neither a nor the clone shares its matrix.
  b->SetMeasurementFrame(vorn::MeasurementFrameType(0.0));
  EXPECT_EQ(a->GetMeasurementFrame(), vorn::testing::Rotation(0, 90));
  EXPECT_EQ(clone->GetMeasurementFrame(), vorn::testing::Rotation(0, 90));

  EXPECT_STREQ(a->GetNameOfClass(), "MeasurementFrameProperty");
  std::vector<std::string> hierarchy = vorn::BaseProperty::GetStaticClassHierarchy();
  hierarchy.insert(hierarchy.begin(), "MeasurementFrameProperty");
  EXPECT_EQ(a->GetClassHierarchy(), hierarchy);
  EXPECT_EQ(a->GetValueAsString(), "");
  nlohmann::json j;
  EXPECT_FALSE(a->ToJSON(j));
  EXPECT_FALSE(a->FromJSON(j));
}
