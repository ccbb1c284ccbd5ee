// A program that links libVornFiberBundle alone: tractograms of other formats
// never load the DCMTK side (libVornFiberBundleDicom); the first DICOM
// tractogram loads it, and DICOM files are written and read as usual.

#include "../vornFiberBundleTestHelpers.h"
#include "vornCompanionLoaded.h"
#include "vornFiberBundleMimeTypes.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace vorn::testing;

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
  ASSERT_FALSE(CompanionLoaded("VornFiberBundleDicom"));

  vorn::IOUtil::Save(bundle, folder.File("tracts.dcm"));
  EXPECT_TRUE(CompanionLoaded("VornFiberBundleDicom"));
  EXPECT_TRUE(dicom.AppliesTo(folder.File("tracts.dcm")));
  EXPECT_EQ(FibersOf(vorn::IOUtil::Load<vorn::FiberBundle>(folder.File("tracts.dcm"))), fibers);
}
