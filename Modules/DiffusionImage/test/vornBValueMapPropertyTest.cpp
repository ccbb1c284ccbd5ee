/*
 * Checks how b-values follow from gradient directions and how they are grouped into shells. A
 * direction's squared length times the reference b-value, rounded, is its b-value; CreateBValueMap
 * groups these for a container of directions, GroupShells does it for a plain list of b-values,
 * and both yield a map from a shell's b-value to volume indices. The last two tests treat such a
 * map as the value of a property: comparison, assignment, cloning, and the text and JSON calls.
 */
#include "vornBValueMapProperty.h"
#include "vornBValueShells.h"
#include "vornDiffusionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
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
  // The squared length scales the reference: (0.5, 0.5, 0.5) has 0.75, so 1000 gives 750, and
  // (0.5, 0, 0) has 0.25, so 10 gives 2.5 and rounds to 3.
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
    // The container holds one direction, so index 0 is valid and index 1 is the first one past the
    // end.
    const auto directions = Directions({c.g});
    EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(0, c.reference, directions), c.expected);
    EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(1, c.reference, directions), -1) << "past the end";
  }
  EXPECT_EQ(BValueMapProperty::GetBValueOfGradientDirection(0, 1000, nullptr), -1);
}

TEST(BValueMapProperty, MapListsEveryIndexUnderItsShell)
{
  // At reference 1000 these are b = 1000, 0, 1000, 999 (0.9995 squared is 0.99900025) and 10.
  const auto directions = Directions({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0.9995}, {0.1, 0, 0}});
  // 1000, 1000 and 999 are one shell; b = 10 counts as 0.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, 1000),
            (vorn::BValueMapType{{0, {1, 4}}, {1000, {0, 2, 3}}}));
  // Without directions there is no shell at all, not even an empty one under key 0.
  EXPECT_TRUE(BValueMapProperty::CreateBValueMap(vorn::GradientDirectionsContainerType::New(), 1000).empty());

  // Reference -1 (a file without one) and a b-value that is not finite give
  // no weighted volume, never a wrapped or undefined key.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, -1), (vorn::BValueMapType{{0, {0, 1, 2, 3, 4}}}));
  // Infinity times the zero vector's squared length is NaN, and times the other lengths infinity,
  // so both kinds of non-finite value are covered here.
  EXPECT_EQ(BValueMapProperty::CreateBValueMap(directions, std::numeric_limits<float>::infinity()),
            (vorn::BValueMapType{{0, {0, 1, 2, 3, 4}}}))
      << "a b-value that is not a number counts as 0";
}

TEST(BValueShells, BaselinesAndJitteredShellsAsScannersWriteThem)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Map = vorn::BValueMapType;
  // Evenly sampled IVIM protocols: every b-value its own shell.
  std::vector<double> even{0};
  Map evenShells{{0, {0}}};
  for (unsigned int b = 50; b <= 1000; b += 50)
  {
    // The size before push_back is the index the new b-value is about to get: b = 50 is volume 1,
    // b = 100 volume 2. Swapping the two lines would shift every expected index by one.
    evenShells[b] = {static_cast<unsigned int>(even.size())};
    even.push_back(b);
  }
  // Steps of 10 at low b; b = 10 and 20 count as baselines.
  const std::vector<double> lowSteps{0, 10, 20, 30, 40, 50, 80, 100, 150, 200, 400, 600, 800, 1000};
  Map lowStepShells{{0, {0, 1, 2}}};
  for (unsigned int i = 3; i < lowSteps.size(); ++i)
    lowStepShells[static_cast<unsigned int>(lowSteps[i])] = {i};
  // DIPY's small_64D: 64 directions jittered over b = 986.9 ... 1003.0.
  std::vector<double> small64D{0};
  for (int i = 0; i < 64; ++i)
    small64D.push_back(986.9 + 16.1 * i / 63.0);
  // The 64 values are spread evenly, so their mean is the middle of the range, 994.95, and the
  // shell's key is 995.
  Map small64DShells{{0, {0}}, {995, {}}};
  for (unsigned int i = 1; i <= 64; ++i)
    small64DShells[995].push_back(i);
  struct Case
  {
    const char *name;
    std::vector<double> b;
    Map expected;
  };
  // A key is the rounded mean of its shell's members: 990, 1003, 995 and 1000 average 997, while
  // 1985 and 2010 average 1997.5 and give 1998. The indices are positions in the input list, in
  // ascending order, whatever order the b-values come in.
  const Case cases[] = {
      {"baselines stored at b = 5 and 15", {5, 1000, 15, 1000}, {{0, {0, 2}}, {1000, {1, 3}}}},
      {"the zero-b threshold is inclusive", {20, 20.5, 1000}, {{0, {0}}, {21, {1}}, {1000, {2}}}},
      {"one jittered shell under its rounded mean", {0, 990, 1003, 995, 1000}, {{0, {0}}, {997, {1, 2, 3, 4}}}},
      {"small_64D's jitter is one shell", small64D, small64DShells},
      {"HCP-like shells jittered by up to 30", {5, 2980, 995, 3010, 1985, 2010, 1005, 2995},
       {{0, {0}}, {1000, {2, 6}}, {1998, {4, 5}}, {2995, {1, 3, 7}}}},
      {"two b-values 13 apart at b = 1000 are one shell", {0, 990, 1003}, {{0, {0}}, {997, {1, 2}}}},
      {"an evenly sampled IVIM protocol", even, evenShells},
      {"steps of 10 at low b", lowSteps, lowStepShells},
      {"50 apart at b = 3000 are two shells", {0, 2950, 3000}, {{0, {0}}, {2950, {1}}, {3000, {2}}}},
      {"a ramp of small steps is not chained into one shell", {0, 1000, 1010, 1020, 1030, 1040, 1050},
       {{0, {0}}, {1015, {1, 2, 3, 4}}, {1045, {5, 6}}}},
      {"not finite or negative counts as 0", {nan, -5, 1000, std::numeric_limits<double>::infinity()},
       {{0, {0, 1, 3}}, {1000, {2}}}},
      {"no volumes", {}, {}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vorn::GroupShells(c.b), c.expected);
  }
  // The threshold itself still counts as a baseline; the first value tried above it does not.
  EXPECT_TRUE(vorn::IsBaselineBValue(vorn::ZeroBValueThreshold));
  EXPECT_FALSE(vorn::IsBaselineBValue(vorn::ZeroBValueThreshold + 0.5));

  // The multi-shell reconstructions' b, 2b, 3b, each within the tolerance at its size.
  EXPECT_TRUE(vorn::AreEquidistantShells(0, 995, 1998, 2995));
  // With b = 1000 the third shell is 100 short of 3b, too far off; in the accepted set above, 2995
  // is only 10 away from three times 995.
  EXPECT_FALSE(vorn::AreEquidistantShells(0, 1000, 2000, 2900));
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
  // The argument here is what the property's own getter returns, so setting must also work when
  // source and destination may be the same map.
  b->SetBValueMap(b->GetBValueMap());
  EXPECT_EQ(b->GetBValueMap(), map);

  // Each candidate differs in one respect: the order of indices within a shell, a key that is off
  // by one, a missing shell. Equality is therefore sensitive to index order, not just to which
  // volumes a shell holds.
  for (const vorn::BValueMapType &other : {vorn::BValueMapType{{0, {0, 2}}, {1000, {3, 1}}},
                                           vorn::BValueMapType{{0, {0, 2}}, {1001, {1, 3}}},
                                           vorn::BValueMapType{{0, {0, 2}}}})
    EXPECT_FALSE(*a == *BValueMapProperty::New(other));

  auto c = BValueMapProperty::New();
  EXPECT_TRUE(c->AssignProperty(*a));
  EXPECT_EQ(c->GetBValueMap(), map);
  auto clone = a->Clone();
  // Emptying the source after the assignment and the clone shows whether either still shares its
  // map.
  a->SetBValueMap({});
  EXPECT_EQ(clone->GetBValueMap(), map) << "the map is held by value";
  EXPECT_EQ(c->GetBValueMap(), map);
}

TEST(BValueMapProperty, HasNoTextOrJsonForm)
{
  auto property = BValueMapProperty::New(vorn::BValueMapType{{0, {0}}});
  EXPECT_STREQ(property->GetNameOfClass(), "BValueMapProperty");
  std::vector<std::string> hierarchy = vorn::BaseProperty::GetStaticClassHierarchy();
  // The expected hierarchy is the base class's list with the class's own name put in front.
  hierarchy.insert(hierarchy.begin(), "BValueMapProperty");
  EXPECT_EQ(property->GetClassHierarchy(), hierarchy);
  EXPECT_STREQ(property->CreateAnother()->GetNameOfClass(), "BValueMapProperty");
  EXPECT_EQ(property->GetValueAsString(), "");
  // An arbitrary value that must survive: a refused ToJSON leaves its argument as it was, and a
  // refused FromJSON below leaves the property's map as it was.
  nlohmann::json j = 5;
  EXPECT_FALSE(property->ToJSON(j));
  EXPECT_EQ(j, 5);
  EXPECT_FALSE(property->FromJSON(j));
  EXPECT_EQ(property->GetBValueMap().size(), 1u);
}
