// The apps link libVornDiffusionModelling: it must not bring VTK's rendering
// side or the model rendering companion into their processes.

#include "../../FiberBundle/test/CompanionLoading/vornCompanionLoaded.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(DiffusionModellingLinks, NoRenderingLoaded)
{
  EXPECT_FALSE(vorn::testing::CompanionLoaded("VornDiffusionModellingRendering"));
  EXPECT_FALSE(vorn::testing::CompanionLoaded("VornRendering"));
  void *vtkRendering = dlopen("libvtkRenderingCore-9.1.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (vtkRendering)
    dlclose(vtkRendering);
  EXPECT_EQ(vtkRendering, nullptr) << "VTK's rendering core is loaded";
}
