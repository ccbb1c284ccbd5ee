#include "vornDiffusionImageMimeTypes.h"
#include "vornDiffusionTestSupport.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>

#include <fstream>
#include <memory>

using vorn::DiffusionImageMimeTypes;

namespace
{
  void Touch(const std::string &path)
  {
    std::ofstream(path) << "x";
  }

  /** A tiny NRRD file, with "modality" = modality unless that is empty. */
  void WriteNrrd(const std::string &path, const std::string &modality)
  {
    using ImageType = itk::Image<short, 3>;
    auto image = ImageType::New();
    ImageType::SizeType size;
    size.Fill(2);
    image->SetRegions(size);
    image->Allocate(true);
    if (!modality.empty())
      itk::EncapsulateMetaData<std::string>(image->GetMetaDataDictionary(), "modality", modality);
    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(image);
    writer->SetImageIO(itk::NrrdImageIO::New());
    writer->SetFileName(path);
    writer->Update();
  }
} // namespace

TEST(DiffusionImageMimeTypes, NamesDescriptionsAndExtensions)
{
  EXPECT_EQ(DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_NAME(), "DWI_NRRD");
  EXPECT_EQ(DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_NAME(), "DWI_NIFTI");
  EXPECT_EQ(DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_NAME(), "DWI_DICOM");
  for (const std::string &d : {DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE_DESCRIPTION(),
                               DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE_DESCRIPTION(),
                               DiffusionImageMimeTypes::DWI_DICOM_MIMETYPE_DESCRIPTION()})
    EXPECT_EQ(d, "Diffusion Weighted Images");

  std::vector<vorn::CustomMimeType *> all = DiffusionImageMimeTypes::Get();
  ASSERT_EQ(all.size(), 3u);
  std::vector<std::unique_ptr<vorn::CustomMimeType>> owned(all.begin(), all.end());
  EXPECT_EQ(all[0]->GetName(), "DWI_NRRD");
  EXPECT_EQ(all[0]->GetComment(), "nrrd dMRI");
  EXPECT_EQ(all[0]->GetExtensions(), (std::vector<std::string>{"dwi", "nrrd", "nhdr"}));
  EXPECT_EQ(all[1]->GetName(), "DWI_NIFTI");
  EXPECT_EQ(all[1]->GetComment(), "nifti dMRI");
  EXPECT_EQ(all[1]->GetExtensions(), (std::vector<std::string>{"nii.gz", "nii"}));
  EXPECT_EQ(all[2]->GetName(), "DWI_DICOM");
  EXPECT_EQ(all[2]->GetComment(), "Diffusion Weighted Images");
  EXPECT_EQ(all[2]->GetExtensions(), (std::vector<std::string>{"gdcm", "dcm", "DCM", "dc3", "DC3", "ima", "img"}));
  for (auto *m : all)
    EXPECT_EQ(m->GetCategory(), "Diffusion Weighted Images");

  std::unique_ptr<vorn::CustomMimeType> clone(all[1]->Clone());
  EXPECT_NE(dynamic_cast<DiffusionImageMimeTypes::DiffusionImageNiftiMimeType *>(clone.get()), nullptr);
  EXPECT_EQ(DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE().GetExtension("/a/b.NII.gz"), ".NII.gz");
}

TEST(DiffusionImageMimeTypes, NrrdNeedsTheModalityKeyOnceTheFileExists)
{
  vorn::testing::TemporaryDirectory dir;
  const auto nrrd = DiffusionImageMimeTypes::DWI_NRRD_MIMETYPE();
  WriteNrrd(dir.File("dwi.nrrd"), "DWMRI");
  WriteNrrd(dir.File("plain.nrrd"), "");
  WriteNrrd(dir.File("other.nrrd"), "MR");
  EXPECT_TRUE(nrrd.AppliesTo(dir.File("dwi.nrrd")));
  EXPECT_FALSE(nrrd.AppliesTo(dir.File("plain.nrrd")));
  EXPECT_FALSE(nrrd.AppliesTo(dir.File("other.nrrd")));
  EXPECT_TRUE(nrrd.AppliesTo(dir.File("future.dwi"))) << "judged by the name alone";
  EXPECT_FALSE(nrrd.AppliesTo(dir.File("future.nii")));
  Touch(dir.File("garbage.nrrd"));
  EXPECT_TRUE(nrrd.AppliesTo(dir.File("garbage.nrrd"))) << "not NRRD at all: the extension decides";
}

TEST(DiffusionImageMimeTypes, NiftiNeedsSideFilesOfOneSpelling)
{
  vorn::testing::TemporaryDirectory dir;
  const auto nifti = DiffusionImageMimeTypes::DWI_NIFTI_MIMETYPE();
  const struct
  {
    const char *folder;
    const char *image;
    std::vector<const char *> sideFiles;
    bool expected;
  } cases[] = {
    {"a", "dwi.nii.gz", {"dwi.bvec", "dwi.bval"}, true},
    {"b", "dwi.nii.gz", {"dwi.bvec", "dwi.bvals"}, false},
    {"c", "dwi.nii", {"dwi.bvecs", "dwi.bvals"}, true},
    {"d", "data.nii.gz", {"bvecs", "bvals"}, true},
    {"e", "scan.nii.gz", {"bvecs", "bvals"}, false},
    {"f", "data.nii", {"bvec", "bval"}, true},
    {"g", "my.scan.nii", {}, false},
    {"h", "dwi.nii.gz", {}, false},
    {"i", "DWI.NII.GZ", {"DWI.bvecs", "DWI.bvals"}, true},
    // Dots in the stem: the extension is taken from the end of the name.
    {"j", "sub.qball.nii.gz", {}, false},
    {"k", "sub.qball.nii.gz", {"sub.bvec", "sub.bval"}, false},
    {"l", "sub.v2.nii.gz", {"sub.v2.bvec", "sub.v2.bval"}, true},
    {"m", "sub.v2.nii.gz", {"sub.v2.bvecs", "sub.v2.bvals"}, true},
    {"n", "sub.v2.nii", {"sub.v2.bvec", "sub.v2.bvals"}, false},
    {"o", "a.b.c.nii", {"a.b.c.bvec", "a.b.c.bval"}, true},
    {"p", "data.v2.nii.gz", {"bvecs", "bvals"}, false},
    {"q", "sub.nii.gz.nii", {"sub.nii.gz.bvec", "sub.nii.gz.bval"}, true},
    {"r", "sub.nii.nrrd", {"sub.nii.bvec", "sub.nii.bval"}, false},
  };
  for (const auto &c : cases)
  {
    const std::filesystem::path folder = dir.Path() / c.folder;
    std::filesystem::create_directories(folder);
    Touch((folder / c.image).string());
    for (const char *side : c.sideFiles)
      Touch((folder / side).string());
    EXPECT_EQ(nifti.AppliesTo((folder / c.image).string()), c.expected) << c.folder << "/" << c.image;
  }
  EXPECT_TRUE(nifti.AppliesTo(dir.File("not-yet.nii.gz")));
}
