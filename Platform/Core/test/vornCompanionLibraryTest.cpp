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
