// The fiber bundle mappers live in libVornFiberBundleRendering: a program
// that links only libVornFiberBundle loads it at the first mapper a node asks
// for; that node gets the mappers' default properties with its mapper, later
// nodes with their data.

#include "../vornFiberBundleTestHelpers.h"
#include "vornCompanionLoaded.h"
#include "vornDataNode.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

TEST(FiberBundleRenderingCompanion, LoadedAtTheFirstMapper)
{
  ASSERT_FALSE(CompanionLoaded("VornFiberBundleRendering"));
  auto before = vorn::DataNode::New();
  before->SetData(MakeBundle({{{0, 0, 0}, {1, 0, 0}}}));
  EXPECT_EQ(before->GetProperty("shape.tuberadius"), nullptr) << "no defaults without the companion";
  EXPECT_FALSE(CompanionLoaded("VornFiberBundleRendering"));

  vorn::Mapper *mapper2D = before->GetMapper(vorn::Mapper::Standard2D);
  EXPECT_TRUE(CompanionLoaded("VornFiberBundleRendering"));
  ASSERT_NE(mapper2D, nullptr);
  EXPECT_STREQ(mapper2D->GetNameOfClass(), "FiberBundleMapper2D");
  ASSERT_NE(before->GetMapper(vorn::Mapper::Standard3D), nullptr);
  EXPECT_STREQ(before->GetMapper(vorn::Mapper::Standard3D)->GetNameOfClass(), "FiberBundleMapper3D");
  EXPECT_EQ(before->GetMapper(3), nullptr);
  // The node got its data before the mappers' library was there: the
  // defaults come with the mapper (else every render logs their absence).
  EXPECT_NE(before->GetProperty("Fiber2DSliceThickness"), nullptr);
  EXPECT_NE(before->GetProperty("Fiber2DfadeEFX"), nullptr);
  EXPECT_NE(before->GetProperty("shape.tuberadius"), nullptr);

  auto after = vorn::DataNode::New();
  after->SetData(MakeBundle({{{0, 0, 0}, {1, 0, 0}}}));
  EXPECT_NE(after->GetProperty("shape.tuberadius"), nullptr);
  EXPECT_NE(after->GetProperty("Fiber2DSliceThickness"), nullptr);
}
