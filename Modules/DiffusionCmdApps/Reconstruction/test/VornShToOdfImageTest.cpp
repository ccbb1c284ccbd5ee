// The SH-to-ODF app run as a program on model images written in the test.
#include "vornReconstructionAppTestFixtures.h"

#include "vornConvert.h"
#include "vornImageReadAccessor.h"
#include "vornShImage.h"
#include "vornTensorImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace vorn::testing;

namespace
{
  ProgramResult ShToOdf(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornShToOdfImage"), arguments);
  }

  /** Order-4 coefficients: an isotropic voxel and one with a zonal and a non-zonal term. */
  std::vector<itk::Vector<float, 15>> Coefficients()
  {
    itk::Vector<float, 15> isotropic(0.0f), anisotropic(0.0f);
    isotropic[0] = anisotropic[0] = 0.28209479f;
    anisotropic[3] = 0.2f;
    anisotropic[7] = -0.05f;
    return {isotropic, anisotropic};
  }
} // namespace

// 252 values per voxel, the sampled ODF of the SH image as it is read; exit 0 and no report.
TEST(VornShToOdfImage, SamplesTheCoefficients)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::ShImage>(folder.File("sh.nii.gz"), Coefficients());
  const ProgramResult run = ShToOdf({"-i", folder.File("sh.nii.gz"), "-o", folder.File("o.odf")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");

  vorn::Image::Pointer sh = vorn::IOUtil::Load<vorn::Image>(folder.File("sh.nii.gz"));
  vorn::OdfImage::Pointer expected = vorn::convert::GetOdfFromShImage(sh);
  vorn::OdfImage::Pointer written = vorn::IOUtil::Load<vorn::OdfImage>(folder.File("o.odf"));
  ASSERT_TRUE(written.IsNotNull());
  auto actualItk = vorn::convert::GetItkOdfFromOdfImage(written.GetPointer());
  auto expectedItk = vorn::convert::GetItkOdfFromOdfImage(expected.GetPointer());
  ASSERT_EQ(actualItk->GetLargestPossibleRegion(), expectedItk->GetLargestPossibleRegion());
  const std::size_t voxels = actualItk->GetLargestPossibleRegion().GetNumberOfPixels();
  ASSERT_EQ(voxels, 2u);
  for (std::size_t v = 0; v < voxels; ++v)
    for (unsigned int d = 0; d < 252; ++d)
      ASSERT_FLOAT_EQ(actualItk->GetBufferPointer()[v][d], expectedItk->GetBufferPointer()[v][d]) << v << " " << d;
  // The anisotropic voxel's ODF is not flat.
  float lowest = 1e9f, highest = -1e9f;
  for (unsigned int d = 0; d < 252; ++d)
  {
    lowest = std::min(lowest, actualItk->GetBufferPointer()[1][d]);
    highest = std::max(highest, actualItk->GetBufferPointer()[1][d]);
  }
  EXPECT_GT(highest - lowest, 1e-3f);
}

// The sampling's progress: rewritten in place on a terminal, plain lines on
// standard error otherwise; nothing on standard output either way.
TEST(VornShToOdfImage, ShowsProgressInPlaceOnATerminalOnly)
{
  TemporaryDirectory folder;
  WriteModelImage<vorn::ShImage>(folder.File("sh.nii.gz"), Coefficients());
  const std::vector<std::string> arguments{"-i", folder.File("sh.nii.gz"), "-o", folder.File("o.odf")};
  const ProgramResult plain = ShToOdf(arguments);
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_NE(plain.err.find("SH to ODF: 100%\n"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;

  const ProgramResult terminal = RunOnTerminal(BuiltProgram("VornShToOdfImage"), arguments);
  ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
  EXPECT_NE(terminal.out.find("\rSH to ODF: 100%"), std::string::npos) << terminal.out;
}

// Inputs that are not SH images: the conversion's refusal, exit 1, no file.
TEST(VornShToOdfImage, RefusesOtherInputs)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("dwi.dwi"), {AxialTensor({1, 0, 0}, 1.7e-3, 0.3e-3)}, Shells({1000}, FibonacciDirections(6)));
  WriteModelImage<vorn::TensorImage>(folder.File("t.dti"), std::vector<Tensor>{AxialTensor({1, 0, 0}, 1.7e-3, 0.3e-3)});
  // A tractogram given by mistake is read (the tractogram readers load on
  // demand) and refused as what it is.
  {
    std::string tck = "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\ncount: 1\nEND\n";
    tck.resize(64, ' ');
    const float points[] = {0, 0, 0, 1, 0, 0, NAN, NAN, NAN, INFINITY, INFINITY, INFINITY};
    tck.append(reinterpret_cast<const char *>(points), sizeof(points));
    std::ofstream(folder.File("t.tck"), std::ios::binary) << tck;
  }
  const std::string out = folder.File("out");
  std::filesystem::create_directory(out);

  for (const char *input : {"dwi.dwi", "t.dti", "t.tck"})
  {
    SCOPED_TRACE(input);
    const ProgramResult run = ShToOdf({"-i", folder.File(input), "-o", out + "/o.odf"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The report is one line on standard error.
    EXPECT_NE(run.err.find("Input image is not a SH image!"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
  const ProgramResult missing = ShToOdf({"-i", folder.File("missing.nii.gz"), "-o", out + "/o.odf"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("missing.nii.gz"), std::string::npos) << missing.err;
  EXPECT_TRUE(std::filesystem::is_empty(out));
}
