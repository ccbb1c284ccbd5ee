// A program that links libVornFiberBundle alone: tractograms of other formats
// never load the DCMTK side (libVornFiberBundleDicom); the first DICOM
// tractogram loads it, and DICOM files are written and read as usual.

#include "../vornFiberBundleTestHelpers.h"
#include "vornCompanionLibrary.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace vorn::testing;

namespace
{
  bool CompanionLoaded()
  {
    const std::string path = vorn::ToolkitLibraryFolder() + "/libVornFiberBundleDicom.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      dlclose(handle); // drops only the reference NOLOAD added
    return handle != nullptr;
  }
} // namespace

TEST(FiberBundleDicomCompanion, LoadedOnlyForDicomTractograms)
{
  TemporaryDirectory folder;
  const std::vector<Fiber> fibers = {{{1, 2, 3}, {4.5, 5, 6}}, {{-1, 0.25, 8}}};
  auto bundle = MakeBundle(fibers);
  const vorn::FiberBundleMimeTypes::FiberBundleDicomMimeType dicom;
  for (const char *name : {"tracts.trk", "tracts.fib"})
  {
    vorn::IOUtil::Save(bundle, folder.File(name));
    EXPECT_EQ(FibersOf(vorn::IOUtil::Load<vorn::FiberBundle>(folder.File(name))), fibers) << name;
    EXPECT_FALSE(dicom.AppliesTo(folder.File(name))) << name;
  }
  ASSERT_FALSE(CompanionLoaded());

  vorn::IOUtil::Save(bundle, folder.File("tracts.dcm"));
  EXPECT_TRUE(CompanionLoaded());
  EXPECT_TRUE(dicom.AppliesTo(folder.File("tracts.dcm")));
  EXPECT_EQ(FibersOf(vorn::IOUtil::Load<vorn::FiberBundle>(folder.File("tracts.dcm"))), fibers);
}
