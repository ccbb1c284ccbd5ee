// The multishell app run as a program on small DWIs written in the test.
#include "vornDiffusionPropertyHelper.h"
#include "vornIOUtil.h"
#include "vornImageCast.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <itkImage.h>
#include <itkVectorImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace vorn::testing;
using Helper = vorn::DiffusionPropertyHelper;

namespace
{
  using DwiImage = itk::VectorImage<short, 3>;

  const double S0 = 1000.0;
  const double Diffusivity = 0.001;

  /** Six directions that span the order-2 harmonics. */
  std::vector<Helper::GradientDirectionType> SixDirections()
  {
    const double h = std::sqrt(0.5);
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {h, h, 0}, {h, 0, h}, {0, h, h}};
  }

  /** A 2x2x2 DWI at reference b-value 1000: `baselines` unweighted channels, then per entry of bValues one
   *  channel of the six directions in turn; an isotropic mono-exponential signal. */
  void WriteDwi(const std::string &path, const std::vector<double> &bValues, unsigned int baselines = 1)
  {
    const auto directions = SixDirections();
    auto gradients = Helper::GradientDirectionsContainerType::New();
    std::vector<double> channelB;
    for (unsigned int i = 0; i < baselines; ++i)
    {
      gradients->push_back(Helper::GradientDirectionType(0.0));
      channelB.push_back(0.0);
    }
    for (std::size_t i = 0; i < bValues.size(); ++i)
    {
      gradients->push_back(directions[i % directions.size()] * std::sqrt(bValues[i] / 1000.0));
      channelB.push_back(bValues[i]);
    }

    auto itkDwi = DwiImage::New();
    DwiImage::SizeType size = {{2, 2, 2}};
    itkDwi->SetRegions(size);
    itkDwi->SetNumberOfComponentsPerPixel(static_cast<unsigned int>(channelB.size()));
    itkDwi->Allocate();
    const std::size_t voxels = itkDwi->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
      for (std::size_t c = 0; c < channelB.size(); ++c)
        itkDwi->GetBufferPointer()[v * channelB.size() + c] =
            static_cast<short>(std::lround(S0 * std::exp(-channelB[c] * Diffusivity)));

    vorn::Image::Pointer dwi;
    vorn::CastToVornImage(itkDwi.GetPointer(), dwi);
    Helper::SetGradientContainer(dwi, gradients);
    Helper::SetReferenceBValue(dwi, 1000);
    Helper::InitializeImage(dwi);
    vorn::IOUtil::Save(dwi, path, false);
  }

  std::vector<double> Shells(std::initializer_list<double> shells)
  {
    std::vector<double> b;
    for (double shell : shells)
      b.insert(b.end(), 6, shell);
    return b;
  }

  ProgramResult Multishell(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornMultishellMethods"), arguments);
  }

  /** A written single-shell DWI: six target directions after the baseline, its table {0: [0], b: [1..6]}, and
   *  every weighted voxel value within `tolerance` of `expected` (when given). */
  void ExpectSingleShell(const std::string &path, unsigned int bValue, double expected = -1, double tolerance = 2.0)
  {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    vorn::Image::Pointer image = vorn::IOUtil::Load<vorn::Image>(path);
    ASSERT_TRUE(Helper::IsDiffusionWeightedImage(image));
    EXPECT_FLOAT_EQ(Helper::GetReferenceBValue(image), static_cast<float>(bValue));
    const Helper::BValueMapType expectedMap{{0, {0}}, {bValue, {1, 2, 3, 4, 5, 6}}};
    EXPECT_EQ(Helper::GetBValueMap(image), expectedMap);
    auto itkImage = Helper::GetItkVectorImage(image);
    ASSERT_EQ(itkImage->GetNumberOfComponentsPerPixel(), 7u);
    const std::size_t voxels = itkImage->GetLargestPossibleRegion().GetNumberOfPixels();
    for (std::size_t v = 0; v < voxels; ++v)
    {
      EXPECT_EQ(itkImage->GetBufferPointer()[v * 7], 1000);
      if (expected >= 0)
      {
        for (unsigned int c = 1; c < 7; ++c)
          ASSERT_NEAR(itkImage->GetBufferPointer()[v * 7 + c], expected, tolerance) << v << " " << c;
      }
    }
  }

  std::size_t FileCount(const std::string &folder)
  {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
} // namespace

// All three models at the mean b-value: three files, ADC first, each a single-shell DWI at 2000.
TEST(VornMultishellMethods, WritesEveryChosenModel)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("ms.dwi"), Shells({1000, 2000, 3000}));
  std::filesystem::create_directory(folder.File("out"));
  const ProgramResult run =
      Multishell({"-i", folder.File("ms.dwi"), "-o", folder.File("out/ms"), "-D", "-K", "-B", "-b", "mean"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out.rfind("Loading " + folder.File("ms.dwi"), 0), 0u) << run.out;

  ExpectSingleShell(folder.File("out/ms_ADC.dwi"), 2000, S0 * std::exp(-2.0));
  ExpectSingleShell(folder.File("out/ms_AKC.dwi"), 2000);
  ExpectSingleShell(folder.File("out/ms_BiExp.dwi"), 2000);
  EXPECT_EQ(FileCount(folder.File("out")), 3u);
  EXPECT_LE(std::filesystem::last_write_time(folder.File("out/ms_ADC.dwi")),
            std::filesystem::last_write_time(folder.File("out/ms_AKC.dwi")));
  EXPECT_LE(std::filesystem::last_write_time(folder.File("out/ms_AKC.dwi")),
            std::filesystem::last_write_time(folder.File("out/ms_BiExp.dwi")));
}

// Shells off the whole thousands are fitted where they were acquired: at b = 500, 1500 and 2500 every model's
// single-shell DWI at the mean (1500), the smallest and the largest shell b-value is within 2 % of the known
// mono-exponential signal (rounding to thousands fitted them as 1000, 2000 and 3000 and targeted 2000).
TEST(VornMultishellMethods, EveryShellIsFittedAtItsOwnBValue)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("ms.dwi"), Shells({500, 1500, 2500}));
  for (const auto &[rule, target] : std::vector<std::pair<std::string, unsigned int>>{{"mean", 1500}, {"min", 500}, {"max", 2500}})
  {
    SCOPED_TRACE(rule);
    const std::string out = folder.File(rule);
    std::filesystem::create_directory(out);
    const ProgramResult run =
        Multishell({"-i", folder.File("ms.dwi"), "-o", out + "/ms", "-D", "-K", "-B", "-b", rule});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const double truth = S0 * std::exp(-Diffusivity * target);
    for (const char *model : {"_ADC.dwi", "_AKC.dwi", "_BiExp.dwi"})
      ExpectSingleShell(out + "/ms" + model, target, truth, 0.02 * truth);
  }
}

// Only the switches given run; the target rule picks among the shells, the stem is used verbatim.
TEST(VornMultishellMethods, TargetRulesAndShells)
{
  struct Case
  {
    const char *name;
    std::vector<double> bValues;
    std::string rule;
    unsigned int target;
  };
  // Volumes acquired a few s/mm² apart form one shell at their mean b-value; 995 and 2005 stay where they are.
  std::vector<double> scattered;
  for (double b : {995.0, 1000.0, 1005.0, 995.0, 1000.0, 1005.0})
    scattered.push_back(b);
  for (double b : {2005.0, 1995.0, 2000.0, 2005.0, 1995.0, 2000.0})
    scattered.push_back(b);
  const std::vector<Case> cases{{"max", Shells({1000, 2000, 3000}), "max", 3000},
                                {"min", Shells({1000, 2000, 3000}), "min", 1000},
                                {"other text is the mean", Shells({1000, 2000, 3000}), "median", 2000},
                                {"995/2005 at their own b-values", Shells({995, 2005}), "min", 995},
                                {"scattered shells merged", scattered, "mean", 1500}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder;
    WriteDwi(folder.File("in.dwi"), c.bValues);
    std::filesystem::create_directory(folder.File("out"));
    const ProgramResult run =
        Multishell({"-i", folder.File("in.dwi"), "-o", folder.File("out/subj.dwi"), "-D", "-b", c.rule});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectSingleShell(folder.File("out/subj.dwi_ADC.dwi"), c.target, S0 * std::exp(-Diffusivity * c.target));
    EXPECT_EQ(FileCount(folder.File("out")), 1u);
  }
}

// Refused runs end with 1, say why on standard output and write nothing.
TEST(VornMultishellMethods, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  WriteDwi(folder.File("ms.dwi"), Shells({1000, 2000}));
  WriteDwi(folder.File("nobaseline.dwi"), Shells({1000, 2000}), 0);
  WriteDwi(folder.File("one.dwi"), Shells({1000}));
  {
    auto scalar = itk::Image<short, 3>::New();
    itk::Image<short, 3>::SizeType size = {{2, 2, 2}};
    scalar->SetRegions(size);
    scalar->Allocate(true);
    vorn::Image::Pointer image;
    vorn::CastToVornImage(scalar.GetPointer(), image);
    vorn::IOUtil::Save(image, folder.File("scalar.nrrd"), false);
  }
  std::filesystem::create_directory(folder.File("out"));
  const std::string out = folder.File("out/r");

  struct Case
  {
    const char *name;
    std::vector<std::string> arguments;
    std::string endOfOutput;
  };
  const std::vector<Case> cases{
      {"no model", {"-i", folder.File("ms.dwi"), "-o", out, "-b", "mean"}, "give at least one of --adc, --akc and --biexp."},
      {"no target rule", {"-i", folder.File("ms.dwi"), "-o", out, "-D"}, "Missing required option --targetbvalue"},
      {"not a DWI", {"-i", folder.File("scalar.nrrd"), "-o", out, "-D", "-b", "mean"}, folder.File("scalar.nrrd") + " is not a DWI"},
      {"no baseline",
       {"-i", folder.File("nobaseline.dwi"), "-o", out, "-D", "-K", "-b", "mean"},
       "No ReferenceSignal (BZeroImages) found!"},
      {"missing file", {"-i", folder.File("none.dwi"), "-o", out, "-D", "-b", "mean"}, folder.File("none.dwi")},
      // Fewer shells than a fit has parameters: refused in one line, not a
      // failed minimisation printed for every voxel.
      {"kurtosis fit of one shell",
       {"-i", folder.File("one.dwi"), "-o", out, "-D", "-K", "-b", "mean"},
       folder.File("one.dwi") + " has 1 weighted shell: the kurtosis fit (--akc) needs at least 2, one for each "
                                "parameter it fits."},
      {"bi-exponential fit of two shells",
       {"-i", folder.File("ms.dwi"), "-o", out, "-B", "-b", "mean"},
       folder.File("ms.dwi") + " has 2 weighted shells: the bi-exponential fit (--biexp) needs at least 3, one for "
                               "each parameter it fits."}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Multishell(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE((run.out + run.err).find(c.endOfOutput), std::string::npos) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("vnl_levenberg_marquardt"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(FileCount(folder.File("out")), 0u);
  }
}
