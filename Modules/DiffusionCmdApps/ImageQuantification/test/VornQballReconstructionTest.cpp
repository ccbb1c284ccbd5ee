// The Q-ball reconstruction app run as a program on DWIs written in the test.
#include "vornReconstructionAppTestFixtures.h"

#include "vornDiffusionModellingHelperFunctions.h"
#include "vornImageReadAccessor.h"
#include "vornOdfImage.h"
#include "vornShImage.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn::testing;

namespace
{
  // The result keeps the exit code, standard output and standard error apart, because the tests
  // below check each of them separately.
  ProgramResult Qball(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornQballReconstruction"), arguments);
  }

  // X and Y serve twice: as the tensors' main axes and as the known answer the peak angles are
  // measured against.
  const Direction X{1, 0, 0};
  const Direction Y{0, 1, 0};

  // Both tensors have the same diffusivities and differ in direction only, so any difference
  // between the two voxels' coefficients comes from orientation.
  std::vector<Tensor> TwoVoxels()
  {
    return {AxialTensor(X, 1.7e-3, 0.3e-3), AxialTensor(Y, 1.7e-3, 0.3e-3)};
  }

  std::vector<std::string> Files(const std::string &folder)
  {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets a caller compare the result with a
    // list, which must itself be in sorted order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Fails by throwing, since GoogleTest's ASSERT macros cannot be used in a function that returns
  // a value. An escaping exception still fails the running test.
  vorn::ShImage::Pointer LoadSh(const std::string &path)
  {
    vorn::ShImage::Pointer sh = vorn::IOUtil::Load<vorn::ShImage>(path);
    if (sh.IsNull())
      throw std::runtime_error(path + " is no SH image");
    return sh;
  }

  /** The coefficients of voxel v. */
  vnl_vector<float> CoefficientsAt(vorn::ShImage *sh, unsigned int v)
  {
    const unsigned int n = static_cast<unsigned int>(sh->NumCoefficients());
    vorn::ImageReadAccessor access(sh);
    const float *data = static_cast<const float *>(access.GetData());
    // The coefficients of one voxel lie together: with n = 45, voxel 1 starts at float 45. The
    // vector copies them, so it stays valid after the accessor is gone. v is not checked against
    // the image size.
    return vnl_vector<float>(data + v * n, n);
  }

  double AngleDegrees(const Direction &a, const Direction &b)
  {
    // The absolute value makes d and -d the same axis, so the result lies between 0 and 90:
    // (1,0,0) against (-1,0,0) gives 0. The cap at 1.0 keeps a quotient rounded slightly above 1
    // from turning acos into NaN.
    return std::acos(std::min(1.0, std::abs(dot_product(a, b)) / (a.magnitude() * b.magnitude()))) * 180.0 / M_PI;
  }
} // namespace

// Single and three-shell DWIs are reconstructed into the files the stem names.
TEST(VornQballReconstruction, WritesCoefficientsAndOdfs)
{
  TemporaryDirectory folder;
  // Order 8 has 45 coefficients, fewer than these 60 directions; the cases with 20 directions per
  // shell stay at 15 coefficients.
  const std::vector<Direction> sixty = FibonacciDirections(60);
  const std::vector<Direction> twenty = FibonacciDirections(20);
  WriteDwi(folder.File("single.dwi"), TwoVoxels(), Shells({1000}, sixty));
  WriteDwi(folder.File("three.dwi"), TwoVoxels(), Shells({1000, 2000, 3000}, twenty));
  WriteDwi(folder.File("scattered.dwi"), TwoVoxels(), Shells({995, 1000, 1005}, twenty));

  struct Case
  {
    const char *name;
    std::string input;
    std::vector<std::string> options;
    // An even order L has (L + 1)(L + 2) / 2 coefficients: 45 for order 8, 15 for order 4.
    unsigned int coefficients;
    std::vector<std::string> files;
    // Where a count ends the text, the line break belongs to it, so that 4 does not also match 40.
    // The count includes b = 0: three shells give 4.
    std::string inLog;
  };
  const std::vector<Case> cases{
    {"single shell, order 8", "single.dwi", {"--sh_order", "8"}, 45, {"sub.nii.gz"}, "lambda: 0.006"},
    {"three shells, sampled",
     "three.dwi",
     {"--output_sampled"},
     15,
     {"sub.nii.gz", "sub.odf"},
     "] b-values (b = 0 included): 4\n"},
    {"scattered shell rounded", "scattered.dwi", {"--round_bvalues", "100"}, 15, {"sub.nii.gz"}, "Rounding b-values"},
    // b = 995, 1000 and 1005 lie within the shell tolerance: one shell without options.
    {"scattered shell as one", "scattered.dwi", {}, 15, {"sub.nii.gz"}, "] b-values (b = 0 included): 2\n"}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // The index comes from the element's address, so c must stay a reference into cases. A folder
    // per case keeps one case's files out of the next one's listing.
    const std::string out = folder.File(std::string("out") + std::to_string(&c - cases.data()));
    std::filesystem::create_directory(out);
    // The format fixes the extension: the app says which file it wrote.
    std::vector<std::string> arguments{"-i", folder.File(c.input), "-o", out + "/sub.nrrd"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult run = Qball(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Exception"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.inLog), std::string::npos) << run.out;
    // Compares the whole listing, so an unexpected extra file fails as well, such as sub.odf
    // without --output_sampled.
    EXPECT_EQ(Files(out), c.files);
    EXPECT_NE(run.out.find("Wrote " + out + "/sub.nii.gz (SH coefficients are written as NIfTI)\n"), std::string::npos)
      << run.out;

    vorn::ShImage::Pointer sh = LoadSh(out + "/sub.nii.gz");
    EXPECT_EQ(sh->NumCoefficients(), static_cast<int>(c.coefficients));
    EXPECT_EQ(sh->GetDimension(0), 2u);
    // The voxel along x and the one along y are told apart.
    EXPECT_NE(CoefficientsAt(sh, 0), CoefficientsAt(sh, 1));
    // Only the case with --output_sampled expects two files, the second being the sampled ODF.
    if (c.files.size() == 2)
    {
      vorn::OdfImage::Pointer odf = vorn::IOUtil::Load<vorn::OdfImage>(out + "/sub.odf");
      ASSERT_TRUE(odf.IsNotNull());
      EXPECT_EQ(odf->GetDimension(0), 2u);
    }
  }
}

// Refused inputs and settings: the report on standard output, exit 1, nothing written.
TEST(VornQballReconstruction, RefusalsWriteNothing)
{
  TemporaryDirectory folder;
  const std::vector<Direction> twenty = FibonacciDirections(20);
  WriteDwi(folder.File("single.dwi"), TwoVoxels(), Shells({1000}, twenty));
  WriteDwi(folder.File("two.dwi"), TwoVoxels(), Shells({1000, 2000}, twenty));
  // The gaps are 1000, 1000 and 1500: three shells, but not equidistant.
  WriteDwi(folder.File("uneven.dwi"), TwoVoxels(), Shells({1000, 2000, 3500}, twenty));
  WriteModelImage<vorn::Image>(folder.File("scalar.nrrd"), std::vector<float>{1.0f, 2.0f});
  const std::string out = folder.File("out");
  // The inputs stay outside this folder, so anything found in it was written by the app. It must
  // exist, because is_empty throws on a missing path.
  std::filesystem::create_directory(out);

  struct Case
  {
    const char *name;
    std::vector<std::string> arguments;
    std::vector<std::string> inOrder; // texts that must appear on standard output, then error, in this order
  };
  const std::string o = out + "/sub.nii.gz";
  // An empty inOrder leaves just the checks common to all cases: exit code, a single error line
  // and an empty output folder.
  const std::vector<Case> cases{
    {"no arguments", {}, {}},
    {"no input", {"-o", o}, {}},
    {"two shells",
     {"-i", folder.File("two.dwi"), "-o", o},
     {"] b-values (b = 0 included): 3\n",
      folder.File("two.dwi") + ": Only three equidistant shells or a single shell are supported. Found 3"}},
    {"uneven shells",
     {"-i", folder.File("uneven.dwi"), "-o", o},
     {folder.File("uneven.dwi") + ": Shells are not equidistant: b-values 0, 1000, 2000, 3500 found; --round_bvalues",
      "meant for b-values that scatter around one nominal shell", "do not use it to merge shells"}},
    // The hint says what rounding is for: scattered b-values, not real shells to be merged.
    {"two shells, what was found and what helps",
     {"-i", folder.File("two.dwi"), "-o", o},
     {"Found 3 b-values (0, 1000, 2000; b <= 20 counts as 0",
      "--round_bvalues N rounds every b-value to the nearest multiple of N",
      "meant for b-values that scatter around one nominal shell",
      "do not use it to merge shells acquired at different b-values (1500 and 2500, say)"}},
    {"odd order",
     {"-i", folder.File("single.dwi"), "-o", o, "--sh_order", "5"},
     {"The SH order (--sh_order) must be 4, 6, 8, 10 or 12, not 5"}},
    {"order above 12", {"-i", folder.File("single.dwi"), "-o", o, "--sh_order", "14"}, {"must be 4, 6, 8, 10 or 12, not 14"}},
    {"not a DWI", {"-i", folder.File("scalar.nrrd"), "-o", o}, {"scalar.nrrd is not a DWI"}},
    {"missing input", {"-i", folder.File("missing.dwi"), "-o", o}, {"missing.dwi"}}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Qball(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::size_t at = 0;
    const std::string printed = run.out + run.err;
    for (const std::string &text : c.inOrder)
    {
      // The search resumes where the previous text was found, not behind it, so consecutive texts
      // may overlap but none may start earlier.
      at = printed.find(text, at);
      ASSERT_NE(at, std::string::npos) << text << " in\n" << printed;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find("Rounding b-values"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

// Two bundles crossing at 90 degrees: the SH series, evaluated densely, peaks along both axes.
TEST(VornQballReconstruction, CrossingPeaksAlongBothBundles)
{
  TemporaryDirectory folder;
  // The mean of the two bundles' signals: write each, then average the DWI voxels by hand.
  const std::vector<Volume> volumes = Shells({3000}, FibonacciDirections(60));
  // The signals are averaged, not the tensors: the mean tensor would have 0.95e-3 along both x and
  // y, a disc without separate peaks.
  std::vector<Tensor> tensors{AxialTensor(X, 1.7e-3, 0.2e-3), AxialTensor(Y, 1.7e-3, 0.2e-3)};
  WriteDwi(folder.File("pair.dwi"), tensors, volumes);
  vorn::Image::Pointer pair = vorn::IOUtil::Load<vorn::Image>(folder.File("pair.dwi"));
  auto itkPair = vorn::DiffusionPropertyHelper::GetItkVectorImage(pair);
  const unsigned int n = itkPair->GetNumberOfComponentsPerPixel();
  using DwiType = itk::VectorImage<short, 3>;
  auto crossing = DwiType::New();
  crossing->SetRegions(DwiType::RegionType(DwiType::SizeType{{1, 1, 1}}));
  crossing->SetNumberOfComponentsPerPixel(n);
  crossing->Allocate();
  // Volume k of the first voxel is at k, that of the second at n + k. The sum is formed as int, so
  // two shorts cannot overflow it; halving drops the fraction. Volume order is kept, so the pair's
  // gradients still fit.
  for (unsigned int k = 0; k < n; ++k)
    crossing->GetBufferPointer()[k] =
      static_cast<short>((itkPair->GetBufferPointer()[k] + itkPair->GetBufferPointer()[n + k]) / 2);
  vorn::Image::Pointer dwi;
  vorn::CastToVornImage(crossing.GetPointer(), dwi);
  // The new image has voxels only; the gradients and b-value that make it a DWI come from the pair
  // and must be there before saving.
  vorn::DiffusionPropertyHelper::CopyProperties(pair, dwi, false);
  vorn::IOUtil::Save(dwi, folder.File("crossing.dwi"), false);

  const ProgramResult run =
    Qball({"-i", folder.File("crossing.dwi"), "-o", folder.File("q.nii.gz"), "--sh_order", "8"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  vorn::ShImage::Pointer sh = LoadSh(folder.File("q.nii.gz"));
  const vnl_vector<float> c = CoefficientsAt(sh, 0);
  const bool mrtrix = sh->GetShConvention() == vorn::ShImage::MRTRIX;

  // Even spread over the whole sphere, 20000 directions lie about 1.4 degrees apart, well below
  // the 5 degrees allowed further down.
  const std::vector<Direction> dense = FibonacciDirections(20000);
  // The 8 must match the --sh_order given above, as it decides how the 45 coefficients are read.
  auto value = [&](const Direction &d) { return vorn::sh::GetValue(c, 8, d, mrtrix); };
  const Direction *first = &dense[0];
  for (const Direction &d : dense)
    if (value(d) > value(*first))
      first = &d;
  // The largest value at least 45 degrees away from the first peak.
  const Direction *second = nullptr;
  // Without the 45 degree limit the runner-up would be a direction right beside the first peak.
  // The angle ignores sign, so the peak's opposite side is excluded too.
  for (const Direction &d : dense)
    if (AngleDegrees(d, *first) > 45 && (second == nullptr || value(d) > value(*second)))
      second = &d;
  // Has to stop the test here, since second is dereferenced below.
  ASSERT_NE(second, nullptr);
  // Either bundle may give the higher peak, so each peak is measured against its nearer axis.
  const double firstToAxis = std::min(AngleDegrees(*first, X), AngleDegrees(*first, Y));
  const double secondToAxis = std::min(AngleDegrees(*second, X), AngleDegrees(*second, Y));
  EXPECT_LT(firstToAxis, 5.0);
  EXPECT_LT(secondToAxis, 5.0);
  // Axes 90 degrees apart, less up to 5 degrees for each peak, leave 80.
  EXPECT_GT(AngleDegrees(*first, *second), 80.0);
}
