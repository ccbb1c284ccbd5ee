#include "vornCompanionLibrary.h"
#include "vornException.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(CompanionLibrary, LoadsOnceFromTheToolkitFolderAndNamesWhatIsMissing)
{
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "vornCompanionProbeLoads"), nullptr);
  vorn::LoadCompanionLibrary("VornCompanionProbe");
  vorn::LoadCompanionLibrary("VornCompanionProbe");
  const auto *loads = static_cast<const int *>(dlsym(RTLD_DEFAULT, "vornCompanionProbeLoads"));
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(*loads, 1);

  // A function of it by name, from the same load; a name it lacks is named.
  using Count = int (*)();
  const auto count = reinterpret_cast<Count>(vorn::CompanionFunction("VornCompanionProbe", "vornCompanionProbeCount"));
  EXPECT_EQ(count(), 1);
  try
  {
    vorn::CompanionFunction("VornCompanionProbe", "vornNoSuchFunction");
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_STREQ(e.GetDescription(), "The library libVornCompanionProbe.so has no function vornNoSuchFunction");
  }

  try
  {
    vorn::LoadCompanionLibrary("VornNoSuchLibrary");
    FAIL() << "no exception";
  }
  catch (const vorn::Exception &e)
  {
    const std::string expected = "Cannot load the library " + vorn::ToolkitLibraryFolder() + "/libVornNoSuchLibrary.so: ";
    EXPECT_EQ(std::string(e.GetDescription()).rfind(expected, 0), 0u) << e.GetDescription();
  }
}
