/*
 * Checks which nodes the DWI predicate lets through. One predicate is run over a table of nodes
 * that differ only in their data, and a null node must raise an exception instead of simply not
 * passing.
 */
#include "vornNodePredicateIsDWI.h"

#include "vornDataNode.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornDiffusionTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(NodePredicateIsDWI, PassesNodesThatHoldADwi)
{
  using Helper = vorn::DiffusionPropertyHelper;
  auto dwi = vorn::testing::VectorImage(3);
  Helper::SetReferenceBValue(dwi, 1000);
  Helper::SetGradientContainer(dwi, vorn::testing::Directions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  auto other = vorn::testing::NotAnImage::New();
  // Carries the same b-value and gradient properties as the DWI, so this case can be turned down
  // only for its data type.
  other->SetPropertyList(dwi->GetPropertyList()->Clone());

  struct Case
  {
    const char *what;
    vorn::BaseData::Pointer data;
    bool passes;
  };
  const Case cases[] = {
      {"a DWI", dwi.GetPointer(), true},
      {"a plain image", vorn::testing::VectorImage(3).GetPointer(), false},
      {"data that is not an image", other.GetPointer(), false},
      {"no data", nullptr, false},
  };
  auto predicate = vorn::NodePredicateIsDWI::New();
  for (const Case &c : cases)
  {
    auto node = vorn::DataNode::New();
    node->SetData(c.data);
    EXPECT_EQ(predicate->CheckNode(node), c.passes) << c.what;
  }

  EXPECT_STREQ(predicate->GetNameOfClass(), "NodePredicateIsDWI");
  EXPECT_EQ(predicate->GetClassHierarchy().front(), "NodePredicateIsDWI");
  EXPECT_EQ(predicate->GetClassHierarchy().at(1), "NodePredicateBase");
}

TEST(NodePredicateIsDWI, RefusesANullNode)
{
  auto predicate = vorn::NodePredicateIsDWI::New();
  try
  {
    predicate->CheckNode(nullptr);
    // Reached only when CheckNode returns; an exception of another type would pass the handler
    // below and fail the test as well.
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument &e)
  {
    EXPECT_STREQ(e.what(), "NodePredicateIsDWI: invalid node");
  }
}
