// The density app's help names the map's unit, which its sum shows
// (VornTractDensityTest): a comparison with another tool needs it.
#include "vornTestRunProgram.h"

#include <gtest/gtest.h>

TEST(VornTractDensityHelp, NamesTheUnitOfTheDensity)
{
  const vorn::testing::ProgramResult help =
      vorn::testing::RunProgram(vorn::testing::BuiltProgram("VornTractDensity"), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("the tract density is in millimetres of streamline per voxel"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("the map sums to the streamlines' total length"), std::string::npos) << help.out;
}
