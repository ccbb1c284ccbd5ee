/*
 * Checks the ownership and comparison rules of a property that holds a container of gradient
 * directions. Construction from a pointer, Clone and AssignProperty share one container, so a
 * write through one holder shows in the others, while GetGradientDirectionsContainerCopy gives an
 * independent one. Equality goes by the values, with a null container as a case of its own.
 */
#include "vornDiffusionTestSupport.h"
#include "vornGradientDirectionsProperty.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using vorn::GradientDirectionsProperty;
using vorn::GradientDirectionType;
using vorn::testing::Directions;

// The steps build on each other: the values written into the shared container are what later
// comparisons see.
TEST(GradientDirectionsProperty, SharesItsContainerWithEveryHolder)
{
  auto container = Directions({{1, 0, 0}, {0, 1, 0}});
  auto property = GradientDirectionsProperty::New(container);
  EXPECT_EQ(property->GetGradientDirectionsContainer(), container.GetPointer());
  // A const pointer is accepted too, and the same container comes back rather than a copy.
  vorn::GradientDirectionsContainerType::ConstPointer constContainer = container.GetPointer();
  EXPECT_EQ(GradientDirectionsProperty::New(constContainer)->GetGradientDirectionsContainer(), container.GetPointer());

  auto clone = property->Clone();
  EXPECT_EQ(clone->GetGradientDirectionsContainer(), container.GetPointer()) << "a clone shares, it does not copy";

  auto copy = property->GetGradientDirectionsContainerCopy();
  EXPECT_NE(copy.GetPointer(), container.GetPointer());
  ASSERT_EQ(copy->Size(), 2u);
  EXPECT_EQ(copy->ElementAt(1), GradientDirectionType(0, 1, 0));

  // Written through the test's own pointer; the clone must show the 7, and the earlier copy must
  // still hold 0.
  container->ElementAt(0)[2] = 7;
  EXPECT_EQ(clone->GetGradientDirectionsContainer()->ElementAt(0)[2], 7);
  EXPECT_EQ(copy->ElementAt(0)[2], 0) << "only the copy is independent";

  // The container is now (1, 0, 7), (0, 1, 0) after the write above, so 0.5 against 0 in the last
  // component is the one difference.
  auto other = GradientDirectionsProperty::New(Directions({{1, 0, 7}, {0, 1, 0.5}}));
  EXPECT_FALSE(*other == *property) << "one component differs";
  const itk::ModifiedTimeType before = other->GetMTime();
  EXPECT_TRUE(other->AssignProperty(*property));
  // Equal times are accepted: the check demands just that assigning does not move the time
  // backwards.
  EXPECT_GE(other->GetMTime(), before);
  EXPECT_EQ(other->GetGradientDirectionsContainer(), container.GetPointer());
  EXPECT_TRUE(*other == *property);
  // The write goes through the assigned property this time, to show that sharing works in both
  // directions.
  other->GetGradientDirectionsContainer()->ElementAt(1)[0] = -1;
  EXPECT_EQ(container->ElementAt(1)[0], -1) << "after Assign both see one container";
}

TEST(GradientDirectionsProperty, ConstructionAndEquality)
{
  auto empty = GradientDirectionsProperty::New();
  // A default property has an empty container, not a null one; the ASSERT protects the call on it
  // in the next line.
  ASSERT_NE(empty->GetGradientDirectionsContainer(), nullptr);
  EXPECT_EQ(empty->GetGradientDirectionsContainer()->Size(), 0u);
  EXPECT_NE(GradientDirectionsProperty::New()->GetGradientDirectionsContainer(),
            empty->GetGradientDirectionsContainer())
      << "each default property has its own container";

  // Two zero vectors, the second filled in below, to test construction from itk vectors.
  GradientDirectionsProperty::GradientDirectionsVectorType vectors(2, itk::Vector<double, 3>(0.0));
  vectors[1][0] = 0.5;
  vectors[1][1] = -1;
  vectors[1][2] = 2;
  auto fromVectors = GradientDirectionsProperty::New(vectors);
  // The two containers are different objects, so this equality can come from the values alone.
  EXPECT_TRUE(*fromVectors == *GradientDirectionsProperty::New(Directions({{0, 0, 0}, {0.5, -1, 2}})));
  EXPECT_FALSE(*fromVectors == *GradientDirectionsProperty::New(Directions({{0, 0, 0}})));
  EXPECT_FALSE(*fromVectors == *empty);

  // Without a container: equal only to another one without, copied as empty.
  vorn::GradientDirectionsContainerType *none = nullptr;
  // A null container is kept as null and not replaced by an empty one, which is why it differs
  // from the default property in both directions of the comparison.
  auto noContainer = GradientDirectionsProperty::New(none);
  EXPECT_EQ(noContainer->GetGradientDirectionsContainer(), nullptr);
  EXPECT_TRUE(*noContainer == *GradientDirectionsProperty::New(none));
  EXPECT_FALSE(*noContainer == *empty);
  EXPECT_FALSE(*empty == *noContainer);
  // The copy can be used without a null check: it is an empty container even when the property has
  // none.
  EXPECT_EQ(noContainer->GetGradientDirectionsContainerCopy()->Size(), 0u);
}

TEST(GradientDirectionsProperty, HasNoTextOrJsonForm)
{
  auto property = GradientDirectionsProperty::New(Directions({{1, 0, 0}}));
  EXPECT_STREQ(property->GetNameOfClass(), "GradientDirectionsProperty");
  // The expected hierarchy is the base class's list with the property's own name in front.
  std::vector<std::string> hierarchy = vorn::BaseProperty::GetStaticClassHierarchy();
  hierarchy.insert(hierarchy.begin(), "GradientDirectionsProperty");
  EXPECT_EQ(property->GetClassHierarchy(), hierarchy);
  EXPECT_STREQ(property->CreateAnother()->GetNameOfClass(), "GradientDirectionsProperty");
  EXPECT_EQ(property->GetValueAsString(), "");
  // Both JSON calls must report failure by returning false, even for an array of three numbers
  // that could pass for a direction.
  nlohmann::json j;
  EXPECT_FALSE(property->ToJSON(j));
  EXPECT_FALSE(property->FromJSON(nlohmann::json::array({1, 0, 0})));
}
