// Built into a program that links only libVornDiffusionImage, as the
// command-line programs do: the DICOM companion library must stay unloaded
// until a DICOM file is looked at.

#include "vornCompanionLibrary.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(DiffusionImageDicomCompanion, IsLoadedOnlyWhenADicomFileIsLookedAt)
{
  const std::string companion = vorn::ToolkitLibraryFolder() + "/libVornDiffusionImageDicom.so";
  auto loaded = [&companion] {
    void *handle = dlopen(companion.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      dlclose(handle);
    return handle != nullptr;
  };
  ASSERT_FALSE(loaded()) << "the program links " << companion;

  // Every registered mime type, the DWI DICOM one among them, looks at each
  // file loaded; a file that merely has no extension is looked at by content.
  vorn::testing::TemporaryDirectory dir;
  const vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  for (const char *name : {"dwi.nrrd", "dwi.nii.gz"})
  {
    vorn::IOUtil::Save(dwi, dir.File(name));
    EXPECT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(vorn::IOUtil::Load<vorn::Image>(dir.File(name))))
      << name;
  }
  vorn::testing::WriteText(dir.File("notes"), "b-values: 0 1000\n");
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(dir.File("notes")));
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(dir.File("missing.dcm")));
  EXPECT_FALSE(loaded());

  // A file named as DICOM is judged by the companion's content test.
  vorn::testing::WriteText(dir.File("text.dcm"), "not DICOM\n");
  EXPECT_FALSE(vorn::DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE().AppliesTo(dir.File("text.dcm")));
  EXPECT_TRUE(loaded());
}
