// The tensor reconstruction app run as a program on DWIs written in the test.
#include "vornReconstructionAppTestFixtures.h"

#include "../vornReconstructionAppSupport.h"
#include "itkDiffusionTensorFitImageFilter.h"
#include "itkTensorReconstructionWithEigenvalueCorrectionFilter.h"
#include "vornImageToItk.h"
#include "vornTensorImage.h"
#include "vornTestLoadedLibraries.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileReader.h>
#include <itkNrrdImageIO.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vorn::testing;

namespace
{
  using Helper = vorn::DiffusionPropertyHelper;
  using ItkDwiType = itk::VectorImage<short, 3>;
  using TensorImageType = itk::Image<Tensor, 3>;

  /** Along x: a bundle along x, one along y, free water, and a voxel whose
   *  signal rises above the baseline in some directions (a negative eigenvalue). */
  std::vector<Tensor> FixtureTensors()
  {
    return {AxialTensor({1, 0, 0}, 1.7e-3, 0.3e-3),
            AxialTensor({0, 1, 0}, 1.7e-3, 0.3e-3),
            AxialTensor({0, 0, 1}, 0.7e-3, 0.7e-3),
            AxialTensor({0, 0, 1}, 1.5e-3, -0.2e-3)};
  }

  ProgramResult RunTensorApp(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornTensorReconstruction"), arguments);
  }

  /** The tensors the given filter computes from the DWI file as the reader loads it. */
  TensorImageType::Pointer Expected(const std::string &dwiPath,
                                    const std::function<TensorImageType::Pointer(vorn::Image *, ItkDwiType *)> &fit)
  {
    vorn::Image::Pointer dwi = vorn::IOUtil::Load<vorn::Image>(dwiPath);
    auto view = vorn::ImageToItk<ItkDwiType>::New();
    view->SetInput(dwi.GetPointer());
    view->Update();
    return fit(dwi, view->GetOutput());
  }

  TensorImageType::Pointer DefaultFit(vorn::Image *dwi, ItkDwiType *itkDwi)
  {
    auto filter = itk::DiffusionTensorFitImageFilter<short, float>::New();
    filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi);
    filter->SetBValue(Helper::GetReferenceBValue(dwi));
    filter->SetThreshold(0);
    filter->Update();
    return filter->GetOutput();
  }

  TensorImageType::Pointer CorrectedFit(vorn::Image *dwi, ItkDwiType *itkDwi)
  {
    auto filter = itk::TensorReconstructionWithEigenvalueCorrectionFilter<short, float>::New();
    filter->SetReferenceBValue(Helper::GetReferenceBValue(dwi));
    filter->SetGradientImage(Helper::GetGradientContainer(dwi), itkDwi);
    filter->SetB0Threshold(0.0);
    filter->Update();
    return filter->GetOutput();
  }

  TensorImageType::Pointer ZeroTensors(vorn::Image *, ItkDwiType *itkDwi)
  {
    auto zero = TensorImageType::New();
    zero->SetRegions(itkDwi->GetLargestPossibleRegion());
    zero->Allocate(true);
    return zero;
  }

  /** The written file read back with ITK's own NRRD reader. */
  TensorImageType::Pointer ReadNrrd(const std::string &path)
  {
    auto reader = itk::ImageFileReader<TensorImageType>::New();
    reader->SetImageIO(itk::NrrdImageIO::New());
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput();
  }

  std::string Header(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    std::string header, line;
    while (std::getline(file, line) && !line.empty())
      header += line + "\n";
    return header;
  }

  bool IsEmptyFolder(const std::string &folder)
  {
    return std::filesystem::is_empty(folder);
  }
} // namespace

// The name as given when it has the format's extension, else its own last
// extension replaced (".nii.gz" counts as one; dots elsewhere stay).
TEST(VornTensorReconstruction, OutputWithExtension)
{
  const std::vector<std::pair<std::string, std::string>> cases{{"results/subject.nii.gz", "results/subject.dti"},
                                                               {"/data/a.b.c", "/data/a.b.dti"},
                                                               {"subject", "subject.dti"},
                                                               {"tensors.dti", "tensors.dti"},
                                                               {"T.DTI", "T.DTI"},
                                                               {"results.v2/subject", "results.v2/subject.dti"},
                                                               {"results/sub.qball.nii.gz", "results/sub.qball.dti"},
                                                               {"./.hidden", "./.hidden.dti"}};
  for (const auto &c : cases)
    EXPECT_EQ(vorn::OutputWithExtension(c.first, ".dti"), c.second) << c.first;
  EXPECT_EQ(vorn::OutputWithExtension("sh.nii", ".nii.gz"), "sh.nii.gz");
  EXPECT_EQ(vorn::OutputWithExtension("sh.nii.gz", ".nii.gz"), "sh.nii.gz");
  EXPECT_EQ(vorn::OutputWithExtension("SH.NII.GZ", ".nii.gz"), "SH.NII.GZ");
  EXPECT_EQ(vorn::BaselineThreshold(40000), 32767);
  EXPECT_EQ(vorn::BaselineThreshold(-40000), -32768);
  EXPECT_EQ(vorn::BaselineThreshold(50), 50);
}

// Each run writes a gzip-encoded NRRD "<stem>.dti" equal to the filter it chose run directly.
TEST(VornTensorReconstruction, WritesTheChosenFit)
{
  TemporaryDirectory folder;
  const std::string dwiPath = folder.File("dwi.dwi");
  WriteDwi(dwiPath, FixtureTensors(), Shells({1000}, FibonacciDirections(12)));

  struct Case
  {
    const char *name;
    std::vector<std::string> options;
    std::function<TensorImageType::Pointer(vorn::Image *, ItkDwiType *)> fit;
  };
  const std::vector<Case> cases{{"every volume at its own b-value by default", {}, DefaultFit},
                                {"eigenvalue correction", {"--correct_negative_eigenv"}, CorrectedFit},
                                // Wrapped to 16 bits the threshold would turn negative and let every voxel through.
                                {"threshold above 16 bits clamps", {"--b0_threshold", "40000"}, ZeroTensors}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string out = folder.File(std::string("out-") + std::to_string(&c - cases.data()));
    std::filesystem::create_directory(out);
    std::vector<std::string> arguments{"-i", dwiPath, "-o", out + "/subject.nii.gz"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult run = RunTensorApp(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The readers log to standard output; the app itself prints nothing.
    if (c.options.empty())
    {
      EXPECT_EQ(run.out.find("Exception"), std::string::npos) << run.out;
    }

    const std::string written = out + "/subject.dti";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
    EXPECT_NE(Header(written).find("encoding: gzip"), std::string::npos) << Header(written);

    TensorImageType::Pointer actual = ReadNrrd(written);
    TensorImageType::Pointer expected = Expected(dwiPath, c.fit);
    ASSERT_EQ(actual->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
    const std::size_t voxels = actual->GetLargestPossibleRegion().GetNumberOfPixels();
    bool anyNonZero = false;
    for (std::size_t v = 0; v < voxels; ++v)
      for (unsigned int k = 0; k < 6; ++k)
      {
        EXPECT_FLOAT_EQ(actual->GetBufferPointer()[v][k], expected->GetBufferPointer()[v][k]) << v << " " << k;
        anyNonZero = anyNonZero || actual->GetBufferPointer()[v][k] != 0.0f;
      }
    EXPECT_EQ(anyNonZero, c.options.size() != 2);
  }
}

// Refused runs end with 1, report in one line on standard error and write nothing.
TEST(VornTensorReconstruction, FailuresWriteNothing)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("five.dwi"), FixtureTensors(), Shells({1000}, FibonacciDirections(5)));
  WriteModelImage<vorn::TensorImage>(folder.File("tensors.dti"), FixtureTensors());
  WriteModelImage<vorn::Image>(folder.File("scalar.nrrd"), std::vector<float>{1.0f, 2.0f});
  const std::string out = folder.File("out");
  std::filesystem::create_directory(out);

  struct Case
  {
    const char *name;
    std::vector<std::string> arguments;
    std::string inError; // in the one line on standard error
  };
  const std::vector<Case> cases{
      {"no arguments", {}, "Missing required option -i"},
      {"no output", {"-i", folder.File("five.dwi")}, "Missing required option -o"},
      {"missing input", {"-i", folder.File("missing.dwi"), "-o", out + "/a.nii.gz"}, "missing.dwi"},
      // The app reads DWIs only: no reader of its own takes a tensor file.
      {"tensor image", {"-i", folder.File("tensors.dti"), "-o", out + "/a.nii.gz"}, "tensors.dti"},
      {"plain image", {"-i", folder.File("scalar.nrrd"), "-o", out + "/a.nii.gz"}, "scalar.nrrd is not a DWI"},
      {"too few directions", {"-i", folder.File("five.dwi"), "-o", out + "/a.nii.gz"}, folder.File("five.dwi") + ": The DWI has 5 diffusion-weighted volumes (b > 20 s/mm²): a tensor fit needs at least 6"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult run = RunTensorApp(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(IsEmptyFolder(out));
  }
}

TEST(VornTensorReconstruction, LoadsNoVtkLibrary)
{
  // Fitting tensors needs no VTK: a whole run (reading the DWI, fitting,
  // writing) loads no VTK library, neither at start nor later (the DWI
  // reader's VTK route is a library of its own, loaded when taken).
  TemporaryDirectory folder;
  const std::string dwiPath = folder.File("dwi.dwi");
  WriteDwi(dwiPath, FixtureTensors(), Shells({1000}, FibonacciDirections(12)));
  const LoadedLibrariesRun fit =
      RunListingLoadedLibraries(BuiltProgram("VornTensorReconstruction"), {"-i", dwiPath, "-o", folder.File("t.dti")});
  ASSERT_EQ(fit.run.exitCode, 0) << fit.run.out << fit.run.err;
  ASSERT_TRUE(std::filesystem::exists(folder.File("t.dti")));
  // What the run did load is listed, so the list is the run's.
  EXPECT_TRUE(fit.Loaded("^libVornDiffusionImage\\.so$")) << fit.List();
  EXPECT_TRUE(fit.Loaded("^libITKIONRRD")) << fit.List();
  EXPECT_FALSE(fit.Loaded("^libvtk|^libVornCoreVtk")) << fit.List();
}
