#include "vornBValueMapProperty.h"
#include "vornDiffusionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using vorn::BValueMapProperty;
using vorn::GradientDirectionType;
using vorn::testing::Directions;

TEST(BValueMapProperty, BValueOfADirectionRoundsHalvesAwayFromZero)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    float reference;
    GradientDirectionType g;
    float expected;
  };
  const Case cases[] = {
      {1000, {1, 0, 0}, 1000},
      {1000, {0.5, 0.5, 0.5}, 750},
      {1000, {0, 0, 0}, 0},
      {10, {0.5, 0, 0}, 3},      // 2.5 exactly
      {10, {0, -0.5, 0}, 3},     // the sign of a component plays no part
      {-10, {0.5, 0, 0}, -3},    // -2.5 rounds away from zero too
      {1000, {nan, 0, 0}, 0},    // no countable length: b = 0, as the zero vector
      {3e15f, {1, 0, 0}, 3e15f}, // beyond 2^52 the value is an integer already
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "reference " << c.reference << ", g " << c.g);
    const auto directions = Directions({c.g});
    EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(0, c.reference, directions), c.expected);
    EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(1, c.reference, directions), -1) << "past the end";
  }
  EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(0, 1000, nullptr), -1);
}

TEST(BValueMapProperty, MapListsEveryIndexUnderItsTruncatedBValue)
{
  const auto directions = Directions({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0.9995}});
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, 1000),
            (vorn::BValueMapType{{0, {1}}, {999, {3}}, {1000, {0, 2}}}));
  EXPECT_TRUE(BValueMapProperty::CreateBValueMap(vorn::GradientDirectionsContainerType::New(), 1000).empty());

  // Reference -1 (a file without one) gives b = -1: it wraps to the largest
  // key instead of converting a negative float to unsigned.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, -1),
            (vorn::BValueMapType{{0, {1}}, {4294967295u, {0, 2, 3}}}));
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, std::numeric_limits<float>::infinity()),
            (vorn::BValueMapType{{0, {0, 1, 2, 3}}}))
      << "a b-value that is not a number counts as 0";
}

TEST(BValueMapProperty, ComparesAndCopiesTheWholeMap)
{
  const vorn::BValueMapType map = {{0, {0, 2}}, {1000, {1, 3}}};
  auto a = BValueMapProperty::New(map);
  auto b = BValueMapProperty::New();
  EXPECT_TRUE(b->GetBValueMap().empty());
  EXPECT_FALSE(*a == *b);

  const itk::ModifiedTimeType before = b->GetMTime();
  b->SetBValueMap(map);
  EXPECT_EQ(b->GetMTime(), before) << "setters leave the modification time alone";
  EXPECT_TRUE(*a == *b);
  b->SetBValueMap(b->GetBValueMap());
  EXPECT_EQ(b->GetBValueMap(), map);

  for (const vorn::BValueMapType &other : {vorn::BValueMapType{{0, {0, 2}}, {1000, {3, 1}}},
                                           vorn::BValueMapType{{0, {0, 2}}, {1001, {1, 3}}},
                                           vorn::BValueMapType{{0, {0, 2}}}})
    EXPECT_FALSE(*a == *BValueMapProperty::New(other));

  auto c = BValueMapProperty::New();
  EXPECT_TRUE(c->AssignProperty(*a));
  EXPECT_EQ(c->GetBValueMap(), map);
  auto clone = a->Clone();
  a->SetBValueMap({});
  EXPECT_EQ(clone->GetBValueMap(), map) << "the map is held by value";
  EXPECT_EQ(c->GetBValueMap(), map);
}

TEST(BValueMapProperty, HasNoTextOrJsonForm)
{
  auto property = BValueMapProperty::New(vorn::BValueMapType{{0, {0}}});
  EXPECT_STREQ(property->GetNameOfClass(), "BValueMapProperty");
  std::vector<std::string> hierarchy = vorn::BaseProperty::GetStaticClassHierarchy();
  hierarchy.insert(hierarchy.begin(), "BValueMapProperty");
  EXPECT_EQ(property->GetClassHierarchy(), hierarchy);
  EXPECT_STREQ(property->CreateAnother()->GetNameOfClass(), "BValueMapProperty");
  EXPECT_EQ(property->GetValueAsString(), "");
  nlohmann::json j = 5;
  EXPECT_FALSE(property->ToJSON(j));
  EXPECT_EQ(j, 5);
  EXPECT_FALSE(property->FromJSON(j));
  EXPECT_EQ(property->GetBValueMap().size(), 1u);
}
