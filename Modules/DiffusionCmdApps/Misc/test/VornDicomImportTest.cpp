/*
 * Runs the VornDicomImport program on a generated DICOM series and on a plain image, then checks
 * the files it leaves behind. The first test loads the written DWI again and compares channels and
 * gradients with what the fixture put in; the second expects exit code 1 and no output files.
 */
#include "vornDicomAppsTestSupport.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileWriter.h>

#include <gtest/gtest.h>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  ProgramResult Import(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDicomImport"), arguments);
  }
} // namespace

TEST(VornDicomImport, WritesTheSeriesAsNiftiWithSideFilesOrAsNrrd)
{
  TemporaryDirectory folder;
  DicomSeries series;
  // The program gets the path of one file, yet both volumes of the series are expected in the
  // output.
  const std::string input = WriteSeries(folder.Path() / "series", series).front();
  fs::create_directories(folder.Path() / "out");
  // The series read without the program; checking it against the same directions tells a reading
  // problem from a writing one.
  vorn::Image::Pointer direct = LoadDwi(input);

  for (const char *name : {"dwi.nii.gz", "dwi.nrrd"})
  {
    SCOPED_TRACE(name);
    const std::string output = (folder.Path() / "out" / name).string();
    const ProgramResult run = Import({"-i", input, "-o", output});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    vorn::Image::Pointer written = LoadDwi(output);
    ExpectChannels(written, series, {0, 1});
    ExpectDirections(written, {{0, 0, 0}, {0.6, 0.8, 0}}, 1000);
    ExpectDirections(direct, {{0, 0, 0}, {0.6, 0.8, 0}}, 1000);
  }
  // The side files replace the whole .nii.gz ending: dwi.nii.gz gives dwi.bvals, not
  // dwi.nii.bvals.
  EXPECT_TRUE(fs::exists(folder.Path() / "out" / "dwi.bvals"));
  EXPECT_TRUE(fs::exists(folder.Path() / "out" / "dwi.bvecs"));
}

TEST(VornDicomImport, RefusesMissingArgumentsAndNonDwisForNifti)
{
  TemporaryDirectory folder;
  EXPECT_EQ(Import({}).exitCode, 1);
  EXPECT_EQ(Import({"-o", folder.File("x.nii.gz")}).exitCode, 1);

  using ImageType = itk::Image<short, 3>;
  auto image = ImageType::New();
  image->SetRegions(ImageType::SizeType{{2, 2, 2}});
  // The argument true zeroes the voxels, so the file has defined content.
  image->Allocate(true);
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(folder.File("plain.nrrd"));
  writer->Update();

  const ProgramResult run = Import({"-i", folder.File("plain.nrrd"), "-o", folder.File("x.nii.gz")});
  EXPECT_EQ(run.exitCode, 1);
  // The refusal must name the input file, and neither the image nor its b-value file may remain.
  EXPECT_NE(run.err.find(folder.File("plain.nrrd")), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder.File("x.nii.gz")));
  EXPECT_FALSE(fs::exists(folder.File("x.bvals")));
}
