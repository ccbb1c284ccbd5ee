// The global tractography app run as a program on inputs written in the test.
#include "../../Reconstruction/test/vornReconstructionAppTestFixtures.h"

#include "vornFiberBundle.h"
#include "vornIOUtil.h"
#include "vornShImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"
#include "vornTrackingPhantoms.h"

#include <itkImageFileWriter.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vorn::testing;

namespace
{
  template <typename TImage>
  void WriteNrrd(TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path + ".nrrd");
    writer->Update();
    std::filesystem::rename(path + ".nrrd", path);
  }

  /** The straight tube phantom as tensor, ODF, SH (a lobe along x in every
   *  voxel) and peak images, its mask and a short run's parameters. */
  struct Inputs
  {
    TemporaryDirectory folder;
    const Phantom phantom = StraightPhantom();
    FloatImage::Pointer mask = MakeTubeMask(phantom);
    std::string tensor = folder.File("tensor.dti");
    std::string odf = folder.File("odf.odf");
    std::string sh = folder.File("sh.nii.gz");
    std::string peaks = folder.File("peaks.peak");
    std::string dwi = folder.File("dwi.dwi");
    std::string maskFile = folder.File("mask.nrrd");
    std::string parameters = folder.File("run.gtp");

    Inputs()
    {
      WriteNrrd(MakeTensorImages(phantom).front().GetPointer(), tensor);
      WriteNrrd(MakeOdfImage(phantom).GetPointer(), odf);
      WriteNrrd(MakePeakImage(phantom).GetPointer(), peaks);
      auto maskWriter = itk::ImageFileWriter<FloatImage>::New();
      maskWriter->SetInput(mask);
      maskWriter->SetFileName(maskFile);
      maskWriter->Update();

      // Order 2: Y00 and the real Y22 term (x^2 - y^2) favour x.
      using ShItk = itk::Image<itk::Vector<float, 6>, 3>;
      auto coefficients = MakeImage<ShItk>(phantom);
      itk::Vector<float, 6> c(0.0f);
      c[0] = 0.28f;
      c[5] = 0.25f;
      coefficients->FillBuffer(c);
      vorn::ShImage::Pointer shImage = vorn::ShImage::New();
      vorn::Image::Pointer target = shImage.GetPointer();
      vorn::CastToVornImage(coefficients.GetPointer(), target);
      vorn::IOUtil::Save(shImage, sh, false);

      WriteDwi(dwi, {AxialTensor(Direction(1.0), 1.7e-3, 0.3e-3)}, Shells({1000}, FibonacciDirections(12)));

      std::ofstream(parameters) << "<global_tracking_parameter_file>\n"
                                   "  <parameter_set iterations=\"300000\" particle_length=\"0\" particle_width=\"0\" "
                                   "particle_weight=\"0.001\" temp_start=\"0.1\" temp_end=\"0.001\" inexbalance=\"0\" "
                                   "fiber_length=\"5\" curvature_threshold=\"45\"/>\n"
                                   "</global_tracking_parameter_file>\n";
    }

    std::string Out(const std::string &name) const { return folder.File(name); }
  };

  ProgramResult Gibbs(const std::string &input,
                      const std::string &output,
                      const std::string &parameters,
                      const std::string &mask)
  {
    return RunProgram(BuiltProgram("VornGlobalTractography"),
                      {"-i", input, "-o", output, "--parameters", parameters, "--mask", mask});
  }

  /** The last line the program printed. */
  std::string LastLine(const std::string &text)
  {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
      trimmed.pop_back();
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
  }
} // namespace

TEST(VornGlobalTractography, TracksTensorOdfAndShInputsInsideTheMask)
{
  Inputs in;
  for (const std::string &input : {in.tensor, in.odf, in.sh})
  {
    const std::string out = in.Out(std::filesystem::path(input).stem().string() + ".fib");
    const ProgramResult run = Gibbs(input, out, in.parameters, in.maskFile);
    ASSERT_EQ(run.exitCode, 0) << input << "\n" << run.out << run.err;
    vorn::FiberBundle::Pointer bundle = vorn::IOUtil::Load<vorn::FiberBundle>(out);
    ASSERT_TRUE(bundle.IsNotNull()) << input;
    vtkPolyData *fibers = bundle->GetFiberPolyData();
    EXPECT_GT(fibers->GetNumberOfLines(), 0) << input;
    for (vtkIdType k = 0; k < fibers->GetNumberOfPoints(); ++k)
    {
      const double *p = fibers->GetPoint(k);
      itk::Point<double, 3> point;
      point[0] = p[0];
      point[1] = p[1];
      point[2] = p[2];
      itk::Index<3> index;
      ASSERT_TRUE(in.mask->TransformPhysicalPointToIndex(point, index)) << input;
      ASSERT_GT(in.mask->GetPixel(index), 0.5f) << input;
    }
    if (input == in.sh)
    {
      EXPECT_NE(run.out.find("Assuming Vorn/MRtrix style SH convention!"), std::string::npos);
    }
  }
}

TEST(VornGlobalTractography, RefusedInputsWriteNothing)
{
  Inputs in;
  std::ofstream(in.Out("broken.gtp")) << "<global_tracking_parameter_file>";
  const struct
  {
    const char *what;
    std::string input, parameters, mask, reason;
  } cases[] = {
    {"peak image", in.peaks, in.parameters, in.maskFile, "is no tensor, ODF or SH image"},
    {"DWI", in.dwi, in.parameters, in.maskFile, "is no tensor, ODF or SH image"},
    {"unreadable .gtp", in.odf, in.Out("broken.gtp"), in.maskFile, "Global tractography failed"},
    {"missing .gtp", in.odf, in.Out("missing.gtp"), in.maskFile, "Global tractography failed"},
    {"missing mask", in.odf, in.parameters, in.Out("missing.nrrd"), "missing.nrrd"},
    {"mask that is no image", in.odf, in.parameters, in.parameters, "could not be loaded as an image"},
  };
  for (const auto &c : cases)
  {
    const std::string out = in.Out("out.fib");
    const ProgramResult run = Gibbs(c.input, out, c.parameters, c.mask);
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out;
    EXPECT_NE(LastLine(run.out + run.err).find(c.reason), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
}
