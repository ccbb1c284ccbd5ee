#include "vornBValueMapProperty.h"
#include "vornBValueShells.h"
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

TEST(BValueMapProperty, MapListsEveryIndexUnderItsShell)
{
  const auto directions = Directions({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0.9995}, {0.1, 0, 0}});
  // 1000, 1000 and 999 are one shell; b = 10 counts as 0.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, 1000),
            (vorn::BValueMapType{{0, {1, 4}}, {1000, {0, 2, 3}}}));
  EXPECT_TRUE(BValueMapProperty::CreateBValueMap(vorn::GradientDirectionsContainerType::New(), 1000).empty());

  // Reference -1 (a file without one) and a b-value that is not finite give
  // no weighted volume, never a wrapped or undefined key.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, -1), (vorn::BValueMapType{{0, {0, 1, 2, 3, 4}}}));
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, std::numeric_limits<float>::infinity()),
            (vorn::BValueMapType{{0, {0, 1, 2, 3, 4}}}))
      << "a b-value that is not a number counts as 0";
}

TEST(BValueShells, BaselinesAndJitteredShellsAsScannersWriteThem)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    const char *name;
    std::vector<double> b;
    vorn::BValueMapType expected;
  };
  const Case cases[] = {
      {"baselines stored at b = 5 and 15", {5, 1000, 15, 1000}, {{0, {0, 2}}, {1000, {1, 3}}}},
      {"the zero-b threshold is inclusive", {20, 20.5, 1000}, {{0, {0}}, {21, {1}}, {1000, {2}}}},
      {"one jittered shell under its rounded mean", {0, 990, 1003, 995, 1000}, {{0, {0}}, {997, {1, 2, 3, 4}}}},
      {"three jittered shells", {0, 2990, 1005, 2010, 995, 1990, 3010}, {{0, {0}}, {1000, {2, 4}}, {2000, {3, 5}},
                                                                         {3000, {1, 6}}}},
      {"a step of more than the tolerance starts a shell", {0, 1000, 1080, 1161}, {{0, {0}}, {1040, {1, 2}},
                                                                                    {1161, {3}}}},
      {"not finite or negative counts as 0", {nan, -5, 1000, std::numeric_limits<double>::infinity()},
       {{0, {0, 1, 3}}, {1000, {2}}}},
      {"no volumes", {}, {}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vorn::GroupShells(c.b), c.expected);
  }
  EXPECT_TRUE(vorn::IsBaselineBValue(vorn::ZeroBValueThreshold));
  EXPECT_FALSE(vorn::IsBaselineBValue(vorn::ZeroBValueThreshold + 0.5));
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
