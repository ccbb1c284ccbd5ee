#include "vornDiffusionImageIOTestSupport.h"
#include "vornDiffusionImageNiftiWriter.h"
#include "vornDiffusionImageNrrdWriter.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>

#include <memory>

using vorn::testing::ThrownText;

namespace
{
  std::vector<std::unique_ptr<vorn::AbstractFileWriter>> Writers()
  {
    std::vector<std::unique_ptr<vorn::AbstractFileWriter>> writers;
    writers.emplace_back(vorn::DiffusionImageNrrdWriter().Clone());
    writers.emplace_back(vorn::DiffusionImageNiftiWriter().Clone());
    return writers;
  }
} // namespace

TEST(DiffusionImageWriters, RefuseWhatTheyCannotWrite)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  auto notDwi = vorn::testing::VectorImage(3);
  for (auto &writer : Writers())
  {
    const std::string name = writer->GetMimeType()->GetName();
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Unsupported) << "no input";
    writer->SetInput(notDwi);
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Unsupported) << name;
    writer->SetInput(dwi);
    EXPECT_EQ(writer->GetConfidenceLevel(), vorn::AbstractFileWriter::Supported) << name;

    writer->SetOutputLocation("");
    EXPECT_NE(ThrownText([&] { writer->Write(); }).find("no file name"), std::string::npos) << name;
    writer->SetOutputLocation(dir.File("absent/dwi"));
    EXPECT_FALSE(ThrownText([&] { writer->Write(); }).empty()) << name;
    writer->SetInput(nullptr);
    writer->SetOutputLocation(dir.File("x"));
    EXPECT_NE(ThrownText([&] { writer->Write(); }).find("no image"), std::string::npos) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written";
}

TEST(DiffusionImageWriters, AppendTheirExtensionAndWriteSideFiles)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  std::filesystem::create_directories(dir.Path() / "nrrd");
  std::filesystem::create_directories(dir.Path() / "nifti");
  auto writers = Writers();
  writers[0]->SetInput(dwi);
  writers[0]->SetOutputLocation(dir.File("nrrd/dwi"));
  writers[0]->Write();
  EXPECT_EQ(writers[0]->GetOutputLocation(), dir.File("nrrd/dwi.nrrd"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("nrrd/dwi.nrrd")));

  writers[1]->SetInput(dwi);
  writers[1]->SetOutputLocation(dir.File("nifti/dwi"));
  writers[1]->Write();
  EXPECT_EQ(writers[1]->GetOutputLocation(), dir.File("nifti/dwi.nii.gz"));
  for (const char *file : {"nifti/dwi.nii.gz", "nifti/dwi.bvals", "nifti/dwi.bvecs"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << file;

  auto io = itk::NiftiImageIO::New();
  io->SetFileName(dir.File("nifti/dwi.nii.gz"));
  io->ReadImageInformation();
  ASSERT_EQ(io->GetNumberOfDimensions(), 4u);
  EXPECT_EQ(io->GetDimensions(0), 5u);
  EXPECT_EQ(io->GetDimensions(1), 4u);
  EXPECT_EQ(io->GetDimensions(2), 3u);
  EXPECT_EQ(io->GetDimensions(3), 7u);
  EXPECT_EQ(io->GetSpacing(3), 1.0);
  EXPECT_EQ(io->GetComponentType(), itk::IOComponentEnum::SHORT);
}

TEST(DiffusionImageWriters, NiftiRefusesDirectionsWithoutReferenceBValue)
{
  vorn::testing::TemporaryDirectory dir;
  vorn::Image::Pointer dwi = vorn::testing::ObliqueDwi();
  dwi->GetPropertyList()->RemoveProperty(vorn::DiffusionPropertyHelper::REFERENCEBVALUEPROPERTYNAME);
  vorn::DiffusionImageNiftiWriter prototype;
  std::unique_ptr<vorn::AbstractFileWriter> writer(prototype.Clone());
  writer->SetInput(dwi);
  writer->SetOutputLocation(dir.File("dwi.nii"));
  EXPECT_NE(ThrownText([&] { writer->Write(); }).find("reference b-value"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("dwi.nii")));
}
