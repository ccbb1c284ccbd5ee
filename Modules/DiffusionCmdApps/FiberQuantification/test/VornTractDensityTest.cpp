#include "vornFiberAppsTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::testing;

namespace
{
  using FloatImage = itk::Image<float, 3>;

  ProgramResult TractDensity(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornTractDensity"), arguments);
  }

  /** Fiber length inside the bundle's own grid: 80 bundle fibers of 9 mm and the stray diagonal. */
  const double TotalLength = 80 * 9.0 + std::sqrt(100.0 + 64.0 + 16.0);
} // namespace

TEST(VornTractDensity, DensityBinaryAndEndpointImages)
{
  FiberAppFiles files;
  const std::string tdi = files.folder.File("tdi.nrrd");
  ProgramResult run = TractDensity({"-i", files.bundle, "-o", tdi});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(StoredComponentType(tdi), itk::IOComponentEnum::FLOAT);
  auto density = ReadImage<FloatImage>(tdi);
  EXPECT_NEAR(Sum(density.GetPointer()), TotalLength, 1e-2); // absolute values
  EXPECT_EQ(density->GetLargestPossibleRegion().GetSize(), (FloatImage::SizeType{{10, 8, 4}}));

  const std::string normalised = files.folder.File("tdi_norm.nii.gz");
  run = TractDensity({"-i", files.bundle, "-o", normalised, "--normalize"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Max(ReadImage<FloatImage>(normalised).GetPointer()), 1.0);

  // Binary on a reference grid.
  const std::string reference = files.folder.File("ref.nii.gz");
  FiberAppFiles::WriteGrid<float>(reference, [](int, int, int) { return 0.0f; });
  const std::string envelope = files.folder.File("env.nii.gz");
  run = TractDensity({"-i", files.bundle, "-o", envelope, "--binary", "--reference_image", reference});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(StoredComponentType(envelope), itk::IOComponentEnum::UCHAR);
  auto binary = ReadImage<itk::Image<unsigned char, 3>>(envelope);
  EXPECT_EQ(binary->GetLargestPossibleRegion().GetSize(), (FloatImage::SizeType{{11, 9, 5}}));
  EXPECT_EQ(Max(binary.GetPointer()), 1.0);
  EXPECT_GT(Sum(binary.GetPointer()), 20.0);

  // Endpoints win over binary: one count per fiber end on the truncated
  // grid, which leaves out the stray fiber's end on the far corner.
  const std::string ends = files.folder.File("ends.nrrd");
  run = TractDensity({"-i", files.bundle, "-o", ends, "--binary", "--endpoints"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(StoredComponentType(ends), itk::IOComponentEnum::UINT);
  EXPECT_EQ(Sum(ReadImage<itk::Image<unsigned int, 3>>(ends).GetPointer()), 2.0 * 81 - 1);
}

TEST(VornTractDensity, UnusableInputsWriteNothing)
{
  FiberAppFiles files;
  const std::string out = files.folder.File("tdi.nrrd");
  struct Case
  {
    const char *name;
    std::vector<std::string> arguments;
    std::string message; // part of what is printed
  };
  const std::string missing = files.folder.File("missing.fib");
  const Case cases[] = {
      {"missing input", {"-i", missing, "-o", out}, missing},
      {"image as tractogram", {"-i", files.mask, "-o", out}, "File " + files.mask + " does not hold a tractogram."},
      {"tractogram as reference",
       {"-i", files.bundle, "-o", out, "--reference_image", files.bundle},
       "File " + files.bundle + " does not hold an image."},
      {"zero upsampling", {"-i", files.bundle, "-o", out, "--upsampling", "0"}, "upsampling factor"},
  };
  for (const Case &c : cases)
  {
    const ProgramResult run = TractDensity(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
}
