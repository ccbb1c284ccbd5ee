/*
 * Runs the VornDwiRigidRegistration program on a synthetic phantom and checks what it writes and
 * what it refuses. Motion() is the one known truth: the moving images are made by sampling the
 * phantom through it, and the expected placements and gradient directions are computed from it
 * again. A change to the motion, the grid or the phantom therefore reaches both the inputs and the
 * expectations. The tests cover refused command lines, changing only the geometry, resampling a
 * DWI, clashing output names and repeatable sampling. Results are read back from files in a
 * temporary folder, since the program runs as a separate process.
 */
#include "vornFiberBundleTestHelpers.h"
#include "vornMiscAppsTestImages.h"
#include "vornRegistrationTestDwi.h"
#include "vornRegistrationTestPhantom.h"
#include "vornTestRunProgram.h"
#include "vornTestTemporaryDirectory.h"

#include "itkEuler3DTransform.h"
#include "vornPreferenceListReaderOptionsFunctor.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn::testing;
namespace fs = std::filesystem;

namespace
{
  // Radians in one degree: multiply to hand an angle to ITK, divide to turn the result of acos
  // back into degrees.
  constexpr double Degree = 3.14159265358979323846 / 180.0;
  using FloatImage = itk::Image<float, 3>;
  using Euler = itk::Euler3DTransform<double>;

  ProgramResult Register(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornDwiRigidRegistration"), arguments);
  }

  /** The head motion of the moving images: 3 degrees and 2 mm at most, about the phantom centre. */
  Euler::Pointer Motion()
  {
    auto t = Euler::New();
    Euler::InputPointType centre;
    for (unsigned int d = 0; d < 3; ++d)
      centre[d] = PhantomCentre[d];
    // The rotation leaves the centre in place, so the translation alone moves that point. A
    // rotation about the world origin would add a shift that grows with the phantom's distance
    // from it.
    t->SetCenter(centre);
    t->SetRotation(2.0 * Degree, -3.0 * Degree, 2.5 * Degree);
    Euler::OutputVectorType translation;
    translation[0] = 1.5;
    translation[1] = -2.0;
    translation[2] = 1.0;
    t->SetTranslation(translation);
    return t;
  }

  const std::array<unsigned int, 3> Size{{32, 32, 24}};

  itk::Point<double, 3> Origin()
  {
    itk::Point<double, 3> origin;
    // Half the extent of the grid at a spacing of 2, which puts the phantom in the middle: 32
    // voxels span 31 steps or 62 mm, so the first voxel centre lies 31 mm before the phantom
    // centre.
    for (unsigned int d = 0; d < 3; ++d)
      origin[d] = PhantomCentre[d] - (static_cast<double>(Size[d]) - 1.0);
    return origin;
  }

  /** The phantom, or the phantom seen under the motion (voxel at x shows T(x)). */
  FloatImage::Pointer Phantom(bool moved)
  {
    const auto motion = Motion();
    return MakeImage<FloatImage>(Size, [&](const itk::Point<double, 3> &x) {
      return 1000.0 * PhantomValue(moved ? motion->TransformPoint(x) : x);
    });
  }

  // One zero direction for the unweighted volume, then two weighted ones. The same list goes into
  // the DWI files and into the expected directions, so its order is the order of the volumes.
  const std::vector<Direction> &DwiDirections()
  {
    static const std::vector<Direction> directions{Direction(0.0), UnitDirection(30, 40), UnitDirection(80, 150)};
    return directions;
  }

  // Moves the voxels only: the gradients are stored as DwiDirections() gives them, without the
  // rotation. The registration has to turn them, and the resampling test checks that it does.
  void SaveMovedDwi(const std::string &path)
  {
    const auto motion = Motion();
    auto dwi = MakeDwi(Size, Origin(), DwiDirections(), [&](unsigned int k, const itk::Point<double, 3> &x) {
      // The weighted volumes are darker but do not depend on the direction, so all volumes show
      // the same shape and each can be compared with the fixed phantom.
      return (k == 0 ? 2000.0 : 800.0) * PhantomValue(motion->TransformPoint(x));
    });
    vorn::IOUtil::Save(dwi, "DWI_NIFTI", path, true, false);
  }

  bool Empty(const fs::path &folder) { return fs::is_empty(folder); }
} // namespace

TEST(VornDwiRigidRegistration, RefusedCommandLinesWriteNothing)
{
  TemporaryDirectory folder;
  SaveItk(Phantom(false).GetPointer(), folder.File("fixed.nrrd"));
  vorn::IOUtil::Save(MakeBundle({{{0, 0, 0}, {1, 1, 1}}}), folder.File("tracts.fib"));
  // The inputs live one level up, so whatever appears in this folder was written by the program.
  // It has to exist before the first case, because is_empty throws for a missing path.
  const fs::path out = folder.Path() / "out";
  fs::create_directory(out);
  const std::string fixed = folder.File("fixed.nrrd"), fib = folder.File("tracts.fib");
  const std::string output = (out / "r.nrrd").string();
  // A uniform DWI: mutual information has no grey values to align by.
  const std::string flat = folder.File("flat.nii.gz");
  // Each volume is uniform, but the first holds 1000 and the others 400. A check over all volumes
  // together would find two values and miss the case; the expected message speaks of the first
  // volume only.
  vorn::IOUtil::Save(MakeDwi(Size, Origin(), DwiDirections(),
                             [](unsigned int k, const itk::Point<double, 3> &) { return k == 0 ? 1000.0 : 400.0; }),
                     "DWI_NIFTI", flat, true, false);
  const std::string flatMessage =
    flat + " has the value 1000 in every voxel of its first volume: nothing to register by.";

  const struct
  {
    const char *name;
    std::vector<std::string> arguments;
    // Left empty where the wording is not checked; such a case still needs exit code 1 and an
    // empty output folder.
    std::string message;
  } cases[] = {
    {"no arguments", {}, ""},
    {"no output", {"-f", fixed, "-m", fixed}, ""},
    {"moving tractogram", {"-f", fixed, "-m", fib, "-o", output}, fib + " does not hold an image"},
    {"fixed tractogram", {"-f", fib, "-m", fixed, "-o", output}, fib + " does not hold an image"},
    {"uniform fixed DWI", {"-f", flat, "-m", fixed, "-o", output}, flatMessage},
    {"uniform moving DWI", {"-f", fixed, "-m", flat, "-o", output, "--resample"}, flatMessage},
    {"missing moving file", {"-f", fixed, "-m", folder.File("none.nrrd"), "-o", output}, ""},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    const ProgramResult result = Register(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    if (!c.message.empty())
    {
      EXPECT_EQ(result.err, c.message + "\n"); // one line on standard error
    }
    // The folder is shared by all cases, so a file left by one case also fails those after it; the
    // first trace reported names the culprit.
    EXPECT_TRUE(Empty(out));
  }
}

// Without --resample the voxels stay and only the placement changes: the
// moved phantom lands where the fixed one is. Co-registered images, given as
// files and as a folder, are named after themselves beside the output.
TEST(VornDwiRigidRegistration, RefinesTheGeometryOfTheMovingAndTheCoregisteredImages)
{
  TemporaryDirectory folder;
  // The same image serves as the moving and as each co-registered input, so one set of expected
  // voxels and positions fits all outputs.
  const FloatImage::Pointer moving = Phantom(true);
  SaveItk(Phantom(false).GetPointer(), folder.File("fixed.nrrd"));
  SaveItk(moving.GetPointer(), folder.File("moving.nrrd"));
  fs::create_directories(folder.Path() / "d" / "set");
  SaveItk(moving.GetPointer(), folder.File("d/t1.nii.gz"));
  SaveItk(moving.GetPointer(), folder.File("d/fa.nrrd"));
  SaveItk(moving.GetPointer(), folder.File("d/set/md.nrrd"));
  fs::create_directory(folder.Path() / "out");

  const ProgramResult result = Register({"-f", folder.File("fixed.nrrd"), "-m", folder.File("moving.nrrd"), "-o",
                                         folder.File("out/r.nrrd"), "--coreg", folder.File("d/t1.nii.gz"),
                                         folder.File("d/fa.nrrd"), folder.File("d/set"), folder.File("d/missing.nrrd")});
  // Success is expected although d/missing.nrrd does not exist: a co-registered input that is not
  // there does not fail the run.
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // The suffix goes before the whole extension, so t1.nii.gz becomes t1_registered.nii.gz, and
  // md.nrrd is found through its folder d/set.
  for (const char *name : {"out/t1_registered.nii.gz", "out/fa_registered.nrrd", "out/md_registered.nrrd"})
    EXPECT_TRUE(fs::exists(folder.File(name))) << name;

  const auto motion = Motion();
  for (const char *name : {"out/r.nrrd", "out/t1_registered.nii.gz"})
  {
    SCOPED_TRACE(name);
    const FloatImage::Pointer output = LoadItk<FloatImage>(folder.File(name));
    ASSERT_EQ(output->GetLargestPossibleRegion(), moving->GetLargestPossibleRegion());
    // Every 97th voxel is enough to show that nothing was interpolated: of the 32 * 32 * 24 =
    // 24576 voxels, 254 are compared. 97 shares no factor with the row length, so the samples do
    // not stay in one column.
    for (std::size_t v = 0; v < output->GetLargestPossibleRegion().GetNumberOfPixels(); v += 97)
      ASSERT_EQ(output->GetBufferPointer()[v], moving->GetBufferPointer()[v]);
    // Voxel i of the moving image shows the phantom at T(W(i)): that is where it belongs.
    double error = 0.0;
    std::size_t count = 0;
    for (itk::ImageRegionIteratorWithIndex<FloatImage> it(output, output->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it, ++count)
    {
      FloatImage::PointType placed, original;
      output->TransformIndexToPhysicalPoint(it.GetIndex(), placed);
      moving->TransformIndexToPhysicalPoint(it.GetIndex(), original);
      // The output's geometry gives the place the program chose, and the true motion applied to
      // the old geometry gives the right one. Their distance is the error of this voxel.
      error += placed.EuclideanDistanceTo(motion->TransformPoint(original));
    }
    // The mean is taken over the whole grid, so a rotation error counts too: it grows towards the
    // edges even when the centre is placed well.
    EXPECT_LT(error / count, 0.5);
  }
}

// With --resample a DWI lands on the fixed grid, volume by volume, and its
// gradients turn once with the head; ".nii.gz" writes the b-value files.
// Another extension, even one ending in ".nii", takes the generic writer.
TEST(VornDwiRigidRegistration, ResamplesADwiOntoTheFixedGridAndTurnsItsGradients)
{
  TemporaryDirectory folder;
  const FloatImage::Pointer fixed = Phantom(false);
  SaveItk(fixed.GetPointer(), folder.File("fixed.nrrd"));
  SaveMovedDwi(folder.File("dwi.nii.gz"));

  const ProgramResult result = Register({"-f", folder.File("fixed.nrrd"), "-m", folder.File("dwi.nii.gz"), "-o",
                                         folder.File("dwi_reg.nii.gz"), "--resample"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(folder.File("dwi_reg.bvals")));
  EXPECT_TRUE(fs::exists(folder.File("dwi_reg.bvecs")));

  // The name .nii.gz does not tell a DWI from any other image, so the diffusion reader is asked
  // for by its description.
  const vorn::PreferenceListReaderOptionsFunctor dwiFirst({"Diffusion Weighted Images"});
  vorn::Image::Pointer registered = vorn::IOUtil::Load<vorn::Image>(folder.File("dwi_reg.nii.gz"), &dwiFirst);
  ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(registered));
  itk::VectorImage<short, 3>::Pointer itkDwi;
  vorn::CastToItkImage(registered.GetPointer(), itkDwi);
  ASSERT_EQ(itkDwi->GetLargestPossibleRegion(), fixed->GetLargestPossibleRegion());
  for (unsigned int d = 0; d < 3; ++d)
  {
    // NIfTI headers keep the geometry in single precision, hence a tolerance where the region
    // above is compared exactly.
    EXPECT_NEAR(itkDwi->GetOrigin()[d], fixed->GetOrigin()[d], 1e-4);
    EXPECT_NEAR(itkDwi->GetSpacing()[d], fixed->GetSpacing()[d], 1e-6);
  }
  // The volumes now match the fixed phantom.
  double sum = 0, sumFixed = 0, sumBoth = 0, sumSquared = 0, sumFixedSquared = 0;
  const std::size_t n = fixed->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t v = 0; v < n; ++v)
  {
    // The components of a voxel lie next to each other, three per voxel, so v * 3 + 1 is the first
    // weighted volume: voxel 10 is read at 31.
    const double a = itkDwi->GetBufferPointer()[v * 3 + 1], b = fixed->GetBufferPointer()[v];
    sum += a;
    sumFixed += b;
    sumBoth += a * b;
    sumSquared += a * a;
    sumFixedSquared += b * b;
  }
  // Pearson's correlation from the running sums. It ignores scale and offset, which matters
  // because the weighted volume was made with 800 and the fixed image with 1000 times the phantom
  // value.
  const double correlation = (sumBoth - sum * sumFixed / n) /
                             std::sqrt((sumSquared - sum * sum / n) * (sumFixedSquared - sumFixed * sumFixed / n));
  EXPECT_GE(correlation, 0.95);

  const auto directions = CurrentDirections(registered);
  // A voxel at x shows the phantom at T(x), so a direction in the moving image becomes the rotated
  // direction on the fixed grid. The translation plays no part.
  const auto rotation = Motion()->GetMatrix().GetVnlMatrix();
  // Volume 0 has the zero direction; its magnitude would make the cosine below a division by zero.
  for (unsigned int k = 1; k < 3; ++k)
  {
    const Direction expected = rotation * DwiDirections()[k];
    const double cosine = dot_product(directions[k], expected) / (directions[k].magnitude() * expected.magnitude());
    // Rounding can push the cosine just above 1, where acos gives NaN, so it is capped. The sign
    // is kept: a flipped gradient has a cosine near -1 and fails with about 180 degrees.
    EXPECT_LT(std::acos(std::min(1.0, cosine)) / Degree, 1.0) << k;
  }

  // "reg.final.nii" is no ".nii": the writer that the toolkit picks for a DWI
  // by the name (here the DWI NIfTI writer all the same), without resampling.
  const ProgramResult generic = Register(
    {"-f", folder.File("fixed.nrrd"), "-m", folder.File("dwi.nii.gz"), "-o", folder.File("reg.final.nii")});
  ASSERT_EQ(generic.exitCode, 0) << generic.out << generic.err;
  vorn::Image::Pointer refined = vorn::IOUtil::Load<vorn::Image>(folder.File("reg.final.nii"), &dwiFirst);
  EXPECT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(refined));
}

// Two co-registered inputs of one name would write one file: the run stops
// before the second overwrites the first, naming both.
TEST(VornDwiRigidRegistration, StopsBeforeTwoInputsOverwriteOneOutput)
{
  TemporaryDirectory folder;
  const FloatImage::Pointer moving = Phantom(true);
  SaveItk(Phantom(false).GetPointer(), folder.File("fixed.nrrd"));
  fs::create_directories(folder.Path() / "a");
  fs::create_directories(folder.Path() / "b");
  SaveItk(moving.GetPointer(), folder.File("a/t1.nrrd"));
  // Unlike a/t1.nrrd, this one holds the unmoved phantom, so the two files share a name but not
  // their content.
  auto other = Phantom(false);
  SaveItk(other.GetPointer(), folder.File("b/t1.nrrd"));

  // Both co-registered inputs map to t1_registered.nrrd beside r.nrrd.
  const ProgramResult result = Register({"-f", folder.File("fixed.nrrd"), "-m", folder.File("a/t1.nrrd"), "-o",
                                         folder.File("r.nrrd"), "--coreg", folder.File("a/t1.nrrd"),
                                         folder.File("b/t1.nrrd")});
  EXPECT_EQ(result.exitCode, 1);
  // The full paths are looked for, since the bare name t1.nrrd would not tell the two inputs
  // apart.
  EXPECT_NE(result.err.find(folder.File("a/t1.nrrd")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(folder.File("b/t1.nrrd")), std::string::npos) << result.err;
  // Refused before the work: nothing is written.
  EXPECT_FALSE(fs::exists(folder.File("r.nrrd")));
  EXPECT_FALSE(fs::exists(folder.File("t1_registered.nrrd")));
}

// VORN_REGISTRATION_SEED fixes the sampling of the finer levels: two runs
// write the same file. A value that is no seed is refused in one line before
// anything is written.
TEST(VornDwiRigidRegistration, AFixedSamplingSeedRepeatsTheRun)
{
  // Holds the variable for one scope. The destructor also runs when a failed ASSERT leaves the
  // test early, so the seed does not reach later tests in this process. The program started
  // meanwhile takes the value from the environment it inherits.
  struct SeedSetting
  {
    explicit SeedSetting(const char *value) { setenv("VORN_REGISTRATION_SEED", value, 1); }
    ~SeedSetting() { unsetenv("VORN_REGISTRATION_SEED"); }
  };
  TemporaryDirectory folder;
  SaveItk(Phantom(false).GetPointer(), folder.File("fixed.nrrd"));
  SaveItk(Phantom(true).GetPointer(), folder.File("moving.nrrd"));
  const auto run = [&](const std::string &output) {
    return Register({"-f", folder.File("fixed.nrrd"), "-m", folder.File("moving.nrrd"), "-o", folder.File(output),
                     "--resample"});
  };
  {
    // The seed lives until the end of this block and so covers both runs; the loop further down
    // sets its own values.
    SeedSetting seed("5");
    for (const char *output : {"a.nrrd", "b.nrrd"})
      ASSERT_EQ(run(output).exitCode, 0) << output;
  }
  const FloatImage::Pointer a = LoadItk<FloatImage>(folder.File("a.nrrd"));
  const FloatImage::Pointer b = LoadItk<FloatImage>(folder.File("b.nrrd"));
  ASSERT_EQ(a->GetLargestPossibleRegion(), b->GetLargestPossibleRegion());
  // Compared without a tolerance: with the same samples drawn, both runs must arrive at the same
  // transform and so at the same voxels.
  for (std::size_t v = 0; v < a->GetLargestPossibleRegion().GetNumberOfPixels(); ++v)
    ASSERT_EQ(a->GetBufferPointer()[v], b->GetBufferPointer()[v]) << v;

  // A negative number, a word, a number with trailing text, and 2^32, which would turn into the
  // valid seed 0 if it were cut to 32 bits.
  for (const char *value : {"-1", "seven", "5x", "4294967296"})
  {
    SCOPED_TRACE(value);
    SeedSetting seed(value);
    const ProgramResult result = run("c.nrrd");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, std::string("VORN_REGISTRATION_SEED is \"") + value +
                            "\": the registration's sampling seed is a whole number from 0 to 2147483647.\n");
    EXPECT_FALSE(fs::exists(folder.File("c.nrrd")));
  }
}
