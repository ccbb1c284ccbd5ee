// Built into a program that links only libVornDiffusionImage, as the
// command-line programs do: the DICOM companion library must stay unloaded
// until a DICOM file is looked at, the NIfTI reader's VTK route until it is
// taken.

#include "vornCompanionLibrary.h"
#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionImageNiftiReader.h"
#include "vornIOUtil.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace
{
  /** Whether the toolkit library lib<name>.so is loaded in this process. */
  bool Loaded(const std::string &name)
  {
    const std::string path = vorn::ToolkitLibraryFolder() + "/lib" + name + ".so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      dlclose(handle);
    return handle != nullptr;
  }
} // namespace

TEST(DiffusionImageDicomCompanion, IsLoadedOnlyWhenADicomFileIsLookedAt)
{
  auto loaded = [] { return Loaded("VornDiffusionImageDicom"); };
  ASSERT_FALSE(loaded()) << "the program links the DICOM companion";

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

TEST(DiffusionImageNiftiVtkRoute, IsLoadedOnlyWhenTheRouteIsTaken)
{
  ASSERT_FALSE(Loaded("VornDiffusionImageVtkNifti")) << "the program links the VTK route's library";
  vorn::testing::TemporaryDirectory dir;
  const std::string path = dir.File("dwi.nii.gz");
  vorn::IOUtil::Save(vorn::testing::ObliqueDwi(), path);
  const vorn::Image::Pointer itkRoute = vorn::IOUtil::Load<vorn::Image>(path);
  EXPECT_FALSE(Loaded("VornDiffusionImageVtkNifti"));

  std::unique_ptr<vorn::DiffusionImageNiftiReader> reader(vorn::DiffusionImageNiftiReader().Clone());
  reader->SetForceVtkRoute(true);
  reader->SetInput(path);
  const vorn::Image::Pointer vtkRoute = dynamic_cast<vorn::Image *>(reader->DoRead().at(0).GetPointer());
  EXPECT_TRUE(Loaded("VornDiffusionImageVtkNifti"));
  ASSERT_TRUE(vtkRoute.IsNotNull());
  EXPECT_EQ(vtkRoute->GetPixelType().GetNumberOfComponents(), itkRoute->GetPixelType().GetNumberOfComponents());
}
