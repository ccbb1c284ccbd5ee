// The diffusion indices app run as a program on tensor, ODF, SH and DWI files
// written in the test.
#include "vornReconstructionAppTestFixtures.h"

#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImageFileReader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vorn::testing;

namespace
{
  ProgramResult Indices(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDiffusionIndices"), arguments);
  }

  template <class TPixel>
  std::vector<TPixel> ReadScalars(const std::string &path, itk::IOComponentEnum &componentType)
  {
    auto reader = itk::ImageFileReader<itk::Image<TPixel, 3>>::New();
    reader->SetFileName(path);
    reader->Update();
    componentType = reader->GetImageIO()->GetComponentType();
    const auto *image = reader->GetOutput();
    return std::vector<TPixel>(image->GetBufferPointer(),
                               image->GetBufferPointer() + image->GetLargestPossibleRegion().GetNumberOfPixels());
  }

  /** Tensors with eigenvalues (l1, l2, l2) along x. */
  const std::vector<std::pair<double, double>> Eigenvalues{{1.7e-3, 0.3e-3}, {0.7e-3, 0.7e-3}, {1.2e-3, 0.2e-3}};

  std::vector<Tensor> KnownTensors()
  {
    std::vector<Tensor> tensors;
    for (const auto &l : Eigenvalues)
      tensors.push_back(AxialTensor(Direction{0.0, 0.6, 0.8}, l.first, l.second));
    return tensors;
  }

  double Fa(double l1, double l2)
  {
    const double md = (l1 + 2 * l2) / 3;
    return std::sqrt(1.5 * ((l1 - md) * (l1 - md) + 2 * (l2 - md) * (l2 - md)) / (l1 * l1 + 2 * l2 * l2));
  }

  std::size_t FileCount(const std::string &folder)
  {
    return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
} // namespace

// Tensor measures come out as float in the closed form; an output without extension becomes NIfTI.
TEST(VornDiffusionIndices, TensorMeasures)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::TensorImage>(folder.File("t.dti"), KnownTensors());

  struct Case
  {
    const char *index;
    std::function<double(double, double)> expected;
  };
  const std::vector<Case> cases{{"fa", Fa},
                                {"md", [](double l1, double l2) { return (l1 + 2 * l2) / 3; }},
                                {"ad", [](double l1, double) { return l1; }},
                                {"rd", [](double, double l2) { return l2; }},
                                {"ca", [](double l1, double l2) { return 1 - l2 / l1; }}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.index);
    const std::string output = folder.File(c.index);
    const ProgramResult run = Indices({"-i", folder.File("t.dti"), "-o", output, "--index", c.index});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Input is tensor image"), std::string::npos) << run.out;
    itk::IOComponentEnum type;
    const std::vector<float> values = ReadScalars<float>(output + ".nii.gz", type);
    EXPECT_EQ(type, itk::IOComponentEnum::FLOAT);
    ASSERT_EQ(values.size(), Eigenvalues.size());
    for (std::size_t v = 0; v < values.size(); ++v)
      EXPECT_NEAR(values[v], c.expected(Eigenvalues[v].first, Eigenvalues[v].second), 1e-5) << v;
  }
}

// On a DWI "md" averages the per-volume log ratios and "adc" fits; both are double images.
TEST(VornDiffusionIndices, DwiDiffusivities)
{
  TemporaryDirectory folder;
  const std::vector<Volume> volumes = Shells({1000}, FibonacciDirections(12));
  WriteDwi(folder.File("dwi.dwi"), KnownTensors(), volumes);
  for (const char *index : {"md", "adc"})
  {
    SCOPED_TRACE(index);
    const std::string output = folder.File(std::string(index) + ".nrrd");
    const ProgramResult run = Indices({"-i", folder.File("dwi.dwi"), "-o", output, "--index", index});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Input is dMRI"), std::string::npos) << run.out;
    itk::IOComponentEnum type;
    const std::vector<double> values = ReadScalars<double>(output, type);
    EXPECT_EQ(type, itk::IOComponentEnum::DOUBLE);
    ASSERT_EQ(values.size(), Eigenvalues.size());
    for (std::size_t v = 0; v < values.size(); ++v)
    {
      // The log-average of the rounded signals the DWI holds.
      double sum = 0;
      for (std::size_t k = 1; k < volumes.size(); ++k)
      {
        const double s = std::lround(1000.0 * std::exp(-1000.0 * tensors::Quadratic(KnownTensors()[v], volumes[k].direction)));
        sum += -std::log(s / 1000.0) / 1000.0;
      }
      const double md = sum / (volumes.size() - 1);
      // The fit weighs the volumes by their signal, the log-average does not: close, not equal.
      EXPECT_NEAR(values[v], md, std::string(index) == "md" ? 1e-9 : 0.15 * md) << v;
    }
  }
}

// GFA of an SH image goes through the sampled ODF and says which convention it assumes.
TEST(VornDiffusionIndices, GfaOfShImage)
{
  TemporaryDirectory folder;
  using Coefficients = itk::Vector<float, 15>;
  Coefficients isotropic(0.0f), anisotropic(0.0f);
  isotropic[0] = anisotropic[0] = 0.28209479f;
  anisotropic[3] = 0.2f;
  WriteModelImage<vorn::ShImage>(folder.File("sh.nii.gz"), std::vector<Coefficients>{isotropic, anisotropic});
  const ProgramResult run = Indices({"-i", folder.File("sh.nii.gz"), "-o", folder.File("gfa"), "--index", "gfa"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Input is ODF image"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Assuming VORN/MRtrix style SH convention!"), std::string::npos) << run.out;
  itk::IOComponentEnum type;
  const std::vector<float> values = ReadScalars<float>(folder.File("gfa.nii.gz"), type);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 0.0f, 1e-4);
  EXPECT_GT(values[1], 0.1f);
}

// Indices the input kind does not offer, and inputs of no known kind: exit 1 and no file.
TEST(VornDiffusionIndices, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::TensorImage>(folder.File("t.dti"), KnownTensors());
  WriteModelImage<vorn::OdfImage>(folder.File("o.odf"), std::vector<itk::Vector<float, 252>>(2, itk::Vector<float, 252>(1.0f)));
  WriteDwi(folder.File("dwi.dwi"), KnownTensors(), Shells({1000}, FibonacciDirections(6)));
  WriteModelImage<vorn::Image>(folder.File("scalar.nrrd"), std::vector<float>{1.0f, 2.0f});
  std::vector<Volume> noBaseline = Shells({1000}, FibonacciDirections(6));
  noBaseline.erase(noBaseline.begin());
  WriteDwi(folder.File("nob0.dwi"), KnownTensors(), noBaseline);
  // The tractogram readers load for a file no image reader takes.
  std::ofstream(folder.File("fibers.fib")) << "# vtk DataFile Version 4.2\nfibers\nASCII\nDATASET POLYDATA\n"
                                              "POINTS 3 float\n0 0 0 0.5 0.5 0.5 1 1 1\nLINES 1 4\n3 0 1 2\n";
  const std::string out = folder.File("out");
  std::filesystem::create_directory(out);

  const std::string names = "choose one of fa, gfa, ra, ad, rd, ca, l2, l3, md, adc";
  struct Case
  {
    const char *input;
    const char *index;
    std::string inError; // in the one line on standard error
  };
  const std::vector<Case> cases{
    {"t.dti", "FA", "Unknown index \"FA\" (--index): " + names},
    {"t.dti", "gfa", folder.File("t.dti") + " is a tensor image: it has no index gfa (--index fa, ra, ad, rd, ca, l2, l3 or md)"},
    {"t.dti", "adc", folder.File("t.dti") + " is a tensor image: it has no index adc"},
    {"o.odf", "fa", folder.File("o.odf") + " is an ODF image: it has no index fa (--index gfa)"},
    {"o.odf", "FA", "Unknown index \"FA\""},
    {"dwi.dwi", "fa", folder.File("dwi.dwi") + " is a DWI: it has no index fa (--index adc or md)"},
    {"scalar.nrrd", "fa", folder.File("scalar.nrrd") + " is no ODF, SH, tensor or DWI image"},
    {"fibers.fib", "fa", folder.File("fibers.fib") + " is no ODF, SH, tensor or DWI image"},
    {"nob0.dwi", "md", folder.File("nob0.dwi") + ": Unweighted (b=0 s/mm²) image volume missing!"},
    {"missing.dwi", "md", "missing.dwi"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.input) + " " + c.index);
    const ProgramResult run = Indices({"-i", folder.File(c.input), "-o", out + "/index", "--index", c.index});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(FileCount(out), 0u);
  }
}
