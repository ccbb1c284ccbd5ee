// The simulation app run as a program: output naming, the verbose files, the
// gradient convention, DWI input and templates, seeding, refused inputs, and a
// simulated bundle fitted by the tensor and index apps.
#include "vornBallModel.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberAppsTestHelpers.h"
#include "vornNerosimParameters.h"
#include "vornPreferenceListReaderOptionsFunctor.h"
#include "vornSimulationTestFixtures.h"
#include "vornTensorModel.h"

#include <itkDiffusionTensor3D.h>
#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkNrrdImageIO.h>

#include <cstdio>
#include <filesystem>

using namespace vorn::testing;

namespace
{
  using Vec = Vec3;
  const auto V = V3;

  // Starts the built program as a process of its own, so the tests see what a user sees: the exit
  // code and the text on both output streams.
  ProgramResult Nerosim(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornNerosim"), arguments);
  }

  /** A small k-space run: 6^3 voxels of 1 mm, a stick and a ball, `baselines`
   *  b0 and `weighted` directions at b = 1000, no relaxation, scale 100. */
  vorn::NerosimParameters SmallParameters(unsigned int baselines = 1, unsigned int weighted = 6)
  {
    vorn::NerosimParameters p;
    // A reference into p, so the settings made through s are part of the returned object.
    auto &s = p.m_SignalGen;
    itk::ImageRegion<3> region;
    region.SetSize({{6, 6, 6}});
    s.m_ImageRegion = region;
    s.m_ImageSpacing.Fill(1);
    s.m_SimulateKspace = true;
    s.m_DoSimulateRelaxation = false;
    s.m_SignalScale = 100;
    s.m_AxonRadius = 0.8;
    // Baselines come first, as zero vectors, followed by the weighted directions. With the default
    // arguments volume 0 is the baseline and volumes 1 to 6 are weighted; tests that look at
    // gradient 3 rely on this order.
    std::vector<Vec> gradients(baselines, V(0, 0, 0));
    for (const auto &d : HemisphereDirections(weighted))
      gradients.push_back(d);
    p.SetGradienDirections(gradients);
    p.SetBvalue(1000);
    // One fiber model and one non-fiber model make two compartments, which is why a verbose run is
    // expected to write Compartment1 and Compartment2.
    p.m_FiberModelList = {std::make_shared<vorn::TensorModel<double>>()};
    auto ball = std::make_shared<vorn::BallModel<double>>();
    ball->m_Diffusivity = 0.003;
    p.m_NonFiberModelList = {ball};
    // Called once the gradients, the b-value and both model lists are set; a model added
    // afterwards would miss this update.
    p.UpdateSignalModels();
    return p;
  }

  // Builds 25 parallel fibers along d, a 5 by 5 raster with 0.5 spacing around the grid centre.
  // For size 6 the centre is 2.5, and along z the points run from -3.5 to 8.5, past both ends of
  // the voxel indices 0 to 5. The raster spreads in x and y only, so d needs a clear z component
  // for the bundle to have a cross-section.
  vorn::FiberBundle::Pointer Bundle(double size, const Vec &d)
  {
    std::vector<Fiber> fibers;
    const double c = (size - 1) / 2;
    // Steps of 0.5 are exact in binary, so the loops do reach their end values.
    for (double i = -1; i <= 1; i += 0.5)
      for (double j = -1; j <= 1; j += 0.5)
      {
        Fiber fiber;
        for (double t = -size; t <= size; t += 0.5)
          fiber.push_back({c + i + d[0] * t, c + j + d[1] * t, c + d[2] * t});
        fibers.push_back(fiber);
      }
    return MakeBundle(fibers);
  }

  // Holds one tractogram and one parameter file on disk for a test. The bundle is always the one
  // for a grid of 6 voxels along z; only the parameters can be chosen.
  struct Inputs
  {
    TemporaryDirectory folder;
    std::string fib, nsx;
    explicit Inputs(const vorn::NerosimParameters &p = SmallParameters())
    {
      fib = folder.File("bundle.fib");
      nsx = folder.File("settings.nsx");
      WriteTractogram(Bundle(6, V(0, 0, 1)), fib);
      // Also puts the gradients beside the file, as settings.nsx.bvals and settings.nsx.bvecs; a
      // copy of the .nsx needs both.
      p.SaveParameters(nsx);
    }
  };

  // Asks for the diffusion reader by name, because a .nii.gz can also be read as an ordinary image
  // without gradients.
  vorn::Image::Pointer LoadDwi(const std::string &path)
  {
    const vorn::PreferenceListReaderOptionsFunctor functor({"Diffusion Weighted Images"}, {});
    return vorn::IOUtil::Load<vorn::Image>(path, &functor);
  }

  // Returns the raw content for exact comparison. Binary mode prevents any newline translation; a
  // file that cannot be opened gives an empty vector.
  std::vector<char> Bytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
} // namespace

// Each case runs the program into an emptied folder and compares the complete listing, so a
// surplus file fails as well as a missing one.
TEST(VornNerosim, OutputNaming)
{
  Inputs in;
  const std::string dir = in.folder.File("out");
  std::filesystem::create_directories(dir);
  struct Case
  {
    std::string output;
    std::vector<std::string> files; ///< expected in `dir` (or the working folder)
  };
  // A folder, with or without trailing slashes, gets the base name nerosim. Only the known
  // extension is cut off, so a.b.nii.gz keeps the base a.b. NIfTI results come with .bvals and
  // .bvecs files, NRRD results without. The r.nrrd case must stay last: its output is still in the
  // folder for the check after the loop.
  const std::vector<Case> cases{
    {dir, {"nerosim.bvals", "nerosim.bvecs", "nerosim.log", "nerosim.nii.gz"}},
    {dir + "//", {"nerosim.bvals", "nerosim.bvecs", "nerosim.log", "nerosim.nii.gz"}},
    {dir + "/x.nii.gz", {"x.bvals", "x.bvecs", "x.log", "x.nii.gz"}},
    {dir + "/a.b.nii.gz", {"a.b.bvals", "a.b.bvecs", "a.b.log", "a.b.nii.gz"}},
    {dir + "/sim.v2.nrrd", {"sim.v2.log", "sim.v2.nrrd"}},
    {dir + "/r.nrrd", {"r.log", "r.nrrd"}},
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.output);
    // Removes the files of the previous case, which would otherwise appear in this listing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto run = Nerosim({"-i", in.fib, "-p", in.nsx, "-o", c.output, "--fix_seed"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(FilesIn(dir), c.files);
  }
  // a ".nrrd" result is a DWI all the same
  EXPECT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(LoadDwi(dir + "/r.nrrd")));

  // a bare name lands in the working folder
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto before = std::filesystem::current_path();
  // The child process inherits the working folder, so it has to be changed in the test process
  // itself. It is set back before the assertion, since a failing ASSERT leaves the test at once
  // and later tests would run in the wrong folder.
  std::filesystem::current_path(dir);
  const auto bare = Nerosim({"-i", in.fib, "-p", in.nsx, "-o", "bare"});
  std::filesystem::current_path(before);
  ASSERT_EQ(bare.exitCode, 0) << bare.out;
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"bare.bvals", "bare.bvecs", "bare.log", "bare.nii.gz"}));

  // a directory that does not exist is refused before anything is written
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto missing = Nerosim({"-i", in.fib, "-p", in.nsx, "-o", dir + "/none/x.nii.gz"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("the folder " + dir + "/none does not exist"), std::string::npos) << missing.err;
  // Not even a log file may appear, so the folder check has to come before the log is opened.
  EXPECT_TRUE(FilesIn(dir).empty());

  // only baselines: a plain image, whatever extension was asked for
  Inputs b0(SmallParameters(2, 0));
  const auto plain = Nerosim({"-i", b0.fib, "-p", b0.nsx, "-o", dir + "/p.nrrd"});
  ASSERT_EQ(plain.exitCode, 0) << plain.out;
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"p.log", "p.nii.gz"}));
  EXPECT_FALSE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(vorn::IOUtil::Load<vorn::Image>(dir + "/p.nii.gz", nullptr)));
}

// Uses a grid turned by 90 degrees, where voxel axes and world axes differ, so that a gradient
// rotated once too often or not at all shows up in the numbers.
TEST(VornNerosim, VerboseFilesAndGradientConvention)
{
  auto p = SmallParameters();
  // Two coils give four coil files, a real and an imaginary one for each.
  p.m_SignalGen.m_NumberOfCoils = 2;
  // Only three entries are assigned below; the remaining ones must be zero from construction. The
  // first column becomes (0, 1, 0) and the second (-1, 0, 0).
  p.m_SignalGen.m_ImageDirection = itk::Matrix<double, 3, 3>();
  p.m_SignalGen.m_ImageDirection[0][1] = -1; // 90 degrees about z
  p.m_SignalGen.m_ImageDirection[1][0] = 1;
  p.m_SignalGen.m_ImageDirection[2][2] = 1;
  Inputs in(p);
  const std::string dir = in.folder.File("out");
  std::filesystem::create_directories(dir);
  const auto run = Nerosim({"-i", in.fib, "-p", in.nsx, "-o", dir, "-v", "--fix_seed"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The names stand in byte order: '.' sorts before '_', and capital letters before small ones,
  // hence kSpace at the end. A new output file has to be entered at its sorted place.
  EXPECT_EQ(FilesIn(dir),
            (std::vector<std::string>{"nerosim.bvals", "nerosim.bvecs", "nerosim.log", "nerosim.nii.gz", "nerosim.nsx",
                                      "nerosim.nsx.bvals", "nerosim.nsx.bvecs", "nerosim_Coil-1-imag.nii.gz",
                                      "nerosim_Coil-1-real.nii.gz", "nerosim_Coil-2-imag.nii.gz",
                                      "nerosim_Coil-2-real.nii.gz", "nerosim_Compartment1.nii.gz",
                                      "nerosim_Compartment2.nii.gz", "nerosim_Phase.nii.gz", "nerosim_Ticks.nii.gz",
                                      "nerosim_TimeFromRf.nii.gz", "nerosim_kSpace.nii.gz"}));
  // the copy holds the gradients before the direction matrix and the volume-fraction flag
  vorn::NerosimParameters copy;
  copy.LoadParameters(dir + "/nerosim.nsx");
  EXPECT_TRUE(copy.m_Misc.m_OutputVolumeFractions);
  // Gradient 3 is a weighted one. Gradient 0, the baseline, is a zero vector and would look the
  // same under any rotation.
  const auto stored = copy.m_SignalGen.GetGradientDirection(3);
  const auto original = p.m_SignalGen.GetGradientDirection(3);
  for (unsigned int a = 0; a < 3; ++a)
    EXPECT_NEAR(stored[a], original[a], 1e-5);

  // The DWI carries the world gradients its signal was simulated with. The
  // matrix applied: the scheme runs along the voxel axes, world = R g; not
  // applied: the scheme's directions are taken as world directions.
  auto rotated = LoadDwi(dir + "/nerosim.nii.gz");
  const std::string kept = in.folder.File("kept");
  std::filesystem::create_directories(kept);
  // Same input and parameters as the first run; the switch is the one option that bears on the
  // gradients.
  ASSERT_EQ(Nerosim({"-i", in.fib, "-p", in.nsx, "-o", kept, "--dont_apply_direction_matrix"}).exitCode, 0);
  auto plain = LoadDwi(kept + "/nerosim.nii.gz");
  const auto g = vorn::DiffusionPropertyHelper::GetGradientContainer(plain)->ElementAt(3);
  // With the matrix applied, (x, y, z) becomes (-y, x, z): a scheme direction (0.6, 0.8, 0) would
  // be stored as (-0.8, 0.6, 0).
  const auto r = vorn::DiffusionPropertyHelper::GetGradientContainer(rotated)->ElementAt(3);
  EXPECT_NEAR(g[0], original[0], 1e-4);
  EXPECT_NEAR(g[1], original[1], 1e-4);
  // voxel x runs along world y, voxel y along world -x
  EXPECT_NEAR(r[0], -original[1], 1e-4);
  EXPECT_NEAR(r[1], original[0], 1e-4);

  // A DWI's gradients are world directions: with the switch, as input or as
  // template on that rotated grid, the simulated DWI keeps them as they stand.
  const auto world = vorn::DiffusionPropertyHelper::GetGradientContainer(rotated);
  // With -i the DWI itself is the input; with -t it is only the template, and the tractogram is
  // passed as input. The option also names the output folder, world-i or world-t, so the two runs
  // stay apart.
  for (const std::string option : {"-i", "-t"})
  {
    SCOPED_TRACE(option);
    const std::string out = in.folder.File("world" + option);
    std::filesystem::create_directories(out);
    std::vector<std::string> arguments{"-p", in.nsx, "-o", out, "--dont_apply_direction_matrix"};
    const std::vector<std::string> inputs =
      option == "-i" ? std::vector<std::string>{"-i", dir + "/nerosim.nii.gz"}
                     : std::vector<std::string>{"-i", in.fib, "-t", dir + "/nerosim.nii.gz"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const auto run = Nerosim(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The streams are joined because the test does not fix which of the two carries the message.
    EXPECT_NE((run.out + run.err).find("used as they stand"), std::string::npos) << run.out << run.err;
    const auto dwi = LoadDwi(out + "/nerosim.nii.gz");
    ASSERT_TRUE(dwi);
    // This is a plain pointer, so the image is kept in the named variable dwi for as long as the
    // container is read.
    const auto *simulated = vorn::DiffusionPropertyHelper::GetGradientContainer(dwi);
    // Must stop the test on a mismatch, because the loop below indexes both containers up to the
    // size of world.
    ASSERT_EQ(simulated->Size(), world->Size());
    for (unsigned int v = 0; v < world->Size(); ++v)
      for (unsigned int a = 0; a < 3; ++a)
        EXPECT_NEAR(simulated->ElementAt(v)[a], world->ElementAt(v)[a], 1e-4) << "volume " << v;
  }
}

// Four output folders, a to d, keep the runs apart; the result in a serves as the DWI input and as
// the template for the later ones.
TEST(VornNerosim, SeedDwiInputAndTemplates)
{
  Inputs in;
  const std::string a = in.folder.File("a"), b = in.folder.File("b");
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  auto noisy = SmallParameters();
  // Noise makes the comparison meaningful: without random numbers two runs could agree whatever
  // the seed does.
  noisy.m_Misc.m_DoAddNoise = true;
  noisy.m_SignalGen.m_NoiseVariance = 20;
  noisy.SaveParameters(in.folder.File("noisy.nsx"));
  ASSERT_EQ(Nerosim({"-i", in.fib, "-p", in.folder.File("noisy.nsx"), "-o", a, "--fix_seed"}).exitCode, 0);
  ASSERT_EQ(Nerosim({"-i", in.fib, "-p", in.folder.File("noisy.nsx"), "-o", b, "--fix_seed"}).exitCode, 0);
  EXPECT_EQ(Bytes(a + "/nerosim.nii.gz"), Bytes(b + "/nerosim.nii.gz"));

  // a DWI as input: scale 1, its own geometry and gradients, the template ignored
  auto dwiParameters = SmallParameters(1, 4);
  dwiParameters.m_SignalGen.m_SignalScale = 7; // forced to 1
  dwiParameters.SaveParameters(in.folder.File("dwi.nsx"));
  const std::string c = in.folder.File("c");
  std::filesystem::create_directories(c);
  // The template path names a file that was never created, so a successful run shows that the
  // option is not followed for a DWI input.
  const auto run = Nerosim({"-i", a + "/nerosim.nii.gz", "-p", in.folder.File("dwi.nsx"), "-o", c + "/r.nii.gz", "-t",
                            in.folder.File("missing.nii.gz")});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  auto source = LoadDwi(a + "/nerosim.nii.gz");
  auto result = LoadDwi(c + "/r.nii.gz");
  ASSERT_TRUE(result);
  auto sourceItk = vorn::DiffusionPropertyHelper::GetItkVectorImage(source);
  auto resultItk = vorn::DiffusionPropertyHelper::GetItkVectorImage(result);
  // The parameter file asks for 1 + 4 = 5 volumes, the input has 1 + 6 = 7. Seven components show
  // that the gradients came from the input, and the loop below may index up to 6.
  ASSERT_EQ(resultItk->GetNumberOfComponentsPerPixel(), 7u);
  // Both iterators advance together and only the first is tested for its end, so the images must
  // have equally many voxels.
  itk::ImageRegionConstIterator<itk::VectorImage<short, 3>> i(sourceItk, sourceItk->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<itk::VectorImage<short, 3>> j(resultItk, resultItk->GetLargestPossibleRegion());
  for (; !i.IsAtEnd(); ++i, ++j)
    for (unsigned int g = 0; g < 7; ++g)
      EXPECT_NEAR(i.Get()[g], j.Get()[g], 1);

  // a DWI template lends its geometry and gradients to a tractogram run
  auto other = SmallParameters(1, 4);
  itk::ImageRegion<3> region;
  region.SetSize({{5, 5, 5}});
  other.m_SignalGen.m_ImageRegion = region;
  other.SaveParameters(in.folder.File("other.nsx"));
  const std::string d = in.folder.File("d");
  std::filesystem::create_directories(d);
  ASSERT_EQ(Nerosim({"-i", in.fib, "-p", in.folder.File("other.nsx"), "-o", d, "-t", a + "/nerosim.nii.gz"}).exitCode, 0);
  auto templated = vorn::DiffusionPropertyHelper::GetItkVectorImage(LoadDwi(d + "/nerosim.nii.gz"));
  EXPECT_EQ(templated->GetLargestPossibleRegion().GetSize(), sourceItk->GetLargestPossibleRegion().GetSize());
  EXPECT_EQ(templated->GetNumberOfComponentsPerPixel(), 7u);
}

// Every refused run must end with exit code 1, say something on standard error and leave no result
// behind.
TEST(VornNerosim, RefusesBadInputsWithoutWriting)
{
  Inputs in;
  const std::string dir = in.folder.File("out");
  std::filesystem::create_directories(dir);
  const std::string text = in.folder.File("notes.txt");
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the program starts.
  std::ofstream(text) << "no data";
  std::vector<std::pair<std::vector<std::string>, std::string>> cases{
    {{"-i", in.folder.File("missing.fib"), "-p", in.nsx, "-o", dir}, ""},
    {{"-i", in.fib, "-p", in.folder.File("missing.nsx"), "-o", dir}, ""},
    {{"-i", text, "-p", in.nsx, "-o", dir}, text},
    {{"-i", in.fib, "-p", in.nsx, "-o", dir, "-t", in.fib}, "must be an image"},
  };
  for (const auto &[arguments, message] : cases)
  {
    // Positions 1 and 3 are the input and the parameter file; a new case must keep the order -i,
    // -p for the trace to make sense.
    SCOPED_TRACE(arguments[1] + " " + arguments[3]);
    const auto run = Nerosim(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.empty());
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    // Compares the last four characters. A name shorter than four would wrap the start position
    // around and make substr throw.
    for (const auto &name : FilesIn(dir))
      EXPECT_EQ(name.substr(name.size() - 4), ".log") << name; // at most the run's log
  }
  // an image without diffusion properties is no DWI
  SaveImage(GridImage<short>([](int, int, int) { return short(1); }).GetPointer(), in.folder.File("plain.nrrd"));
  const auto plain = Nerosim({"-i", in.folder.File("plain.nrrd"), "-p", in.nsx, "-o", dir});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE((plain.out + plain.err).find("without diffusion properties"), std::string::npos) << plain.out;

  // an app: no Qt and no VTK rendering
  FILE *pipe = popen(("readelf -d " + BuiltProgram("VornNerosim")).c_str(), "r");
  // The command needs readelf on the path and an ELF binary, so this part is tied to platforms
  // such as Linux.
  ASSERT_NE(pipe, nullptr);
  std::string dynamic;
  char buffer[512];
  // Long lines arrive in pieces of at most 511 characters; joining them first keeps a library name
  // findable even when it is split between two pieces.
  while (fgets(buffer, sizeof(buffer), pipe))
    dynamic += buffer;
  pclose(pipe);
  // Proves that readelf delivered a dependency list. With empty output the two checks for absent
  // libraries would pass without having looked at anything.
  EXPECT_NE(dynamic.find("NEEDED"), std::string::npos);
  EXPECT_EQ(dynamic.find("libQt"), std::string::npos);
  EXPECT_EQ(dynamic.find("RenderingOpenGL"), std::string::npos);
}

// Runs simulation, tensor fit and index computation one after the other on files, then compares
// the fitted tensors with the known fiber direction. Only voxels the simulation itself reports as
// fiber are judged.
TEST(VornNerosim, SimulatedBundleFittedByTheTensorApps)
{
  // a bundle along (1, 2, 2)/3, tensor fibers without partial volume, free water elsewhere, k-space on
  auto p = SmallParameters(6, 60);
  itk::ImageRegion<3> region;
  region.SetSize({{10, 10, 10}});
  p.m_SignalGen.m_ImageRegion = region;
  p.m_SignalGen.m_DoDisablePartialVolume = true;
  // Ten times the scale of the small runs, so rounding the signal to whole numbers weighs less in
  // the fit.
  p.m_SignalGen.m_SignalScale = 1000;
  p.m_SignalGen.m_AxonRadius = 0; // from the fiber density
  TemporaryDirectory folder;
  p.SaveParameters(folder.File("bundle.nsx"));
  // Has unit length, since 1 + 4 + 4 = 9 and the square root of 9 is 3. With u and v it forms an
  // orthonormal frame: u is perpendicular to d because 2 - 2 + 0 = 0, and v is the cross product
  // of d and u.
  const Vec d = V(1, 2, 2) / 3.0;
  const Vec u = V(2, -1, 0) / std::sqrt(5.0);
  const Vec v = V(d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]);
  std::vector<Fiber> fibers;
  for (double i = -2; i <= 2; i += 0.5)
    for (double j = -2; j <= 2; j += 0.5)
      if (i * i + j * j <= 4)
      {
        Fiber fiber;
        // The fibers start and end outside the grid: its corners reach at most 5 * (1 + 2 + 2) / 3
        // = 8.33 along d from the centre, less than 10. No fiber therefore ends inside a voxel of
        // the image.
        for (double t = -10; t <= 10; t += 1)
        {
          const Vec q = V(4.5, 4.5, 4.5) + u * i + v * j + d * t;
          fiber.push_back({q[0], q[1], q[2]});
        }
        fibers.push_back(fiber);
      }
  WriteTractogram(MakeBundle(fibers), folder.File("bundle.fib"));
  const std::string out = folder.File("sim");
  std::filesystem::create_directories(out);
  // The verbose switch is needed here, because the Compartment1 volume read further down is
  // written only with it.
  const auto sim = Nerosim({"-i", folder.File("bundle.fib"), "-p", folder.File("bundle.nsx"), "-o", out, "-v"});
  ASSERT_EQ(sim.exitCode, 0) << sim.out;
  const auto tensor =
    RunProgram(BuiltProgram("VornTensorReconstruction"), {"-i", out + "/nerosim.nii.gz", "-o", folder.File("fit")});
  ASSERT_EQ(tensor.exitCode, 0) << tensor.out << tensor.err;
  // Both steps show their progress on standard error: plain lines, as it is a file here.
  // (A stage shorter than the display's first look is not shown; the last always ends at 100 %.)
  ASSERT_GE(sim.err.size(), 7u) << sim.out;
  // The search from size - 2 skips the final newline and finds the one before it; one further is
  // the start of the last line. With a single line the search gives npos, and npos + 1 wraps to 0,
  // which is again the right start.
  EXPECT_EQ(sim.err.rfind("Simulation, stage "), sim.err.rfind('\n', sim.err.size() - 2) + 1) << sim.err;
  // The expected ending is 7 characters long with its newline, which is the length the size check
  // above secures.
  EXPECT_EQ(sim.err.substr(sim.err.size() - 7), ": 100%\n") << sim.err;
  for (const char *line : {"Tensor fit: 0%\n", "Tensor fit: 100%\n"})
    EXPECT_NE(tensor.err.find(line), std::string::npos) << tensor.err;
  const auto fa = RunProgram(BuiltProgram("VornDiffusionIndices"),
                             {"-i", folder.File("fit.dti"), "-o", folder.File("fa.nrrd"), "--index", "fa"});
  ASSERT_EQ(fa.exitCode, 0) << fa.out << fa.err;

  using TensorImage = itk::Image<itk::DiffusionTensor3D<float>, 3>;
  auto tensors = itk::ImageFileReader<TensorImage>::New();
  // The reader is chosen by hand, so reading does not hang on ITK recognising the extension .dti.
  tensors->SetImageIO(itk::NrrdImageIO::New());
  tensors->SetFileName(folder.File("fit.dti"));
  tensors->Update();
  auto faImage = itk::ImageFileReader<itk::Image<float, 3>>::New();
  faImage->SetFileName(folder.File("fa.nrrd"));
  faImage->Update();
  auto fraction = itk::ImageFileReader<itk::Image<double, 3>>::New();
  fraction->SetFileName(out + "/nerosim_Compartment1.nii.gz");
  fraction->Update();
  unsigned int inside = 0;
  for (itk::ImageRegionConstIteratorWithIndex<itk::Image<double, 3>> it(fraction->GetOutput(),
                                                                         fraction->GetOutput()->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
  {
    // Skips voxels that are not entirely fiber; free water would lower the anisotropy and blur the
    // direction.
    if (it.Get() < 1)
      continue;
    ++inside;
    const auto &k = it.GetIndex();
    // The expected anisotropy belongs to the tensor model that SmallParameters creates with its
    // default values; other defaults there would move this number.
    EXPECT_NEAR(faImage->GetOutput()->GetPixel(k), 0.707, 0.02) << k;
    itk::DiffusionTensor3D<float>::EigenValuesArrayType values;
    itk::DiffusionTensor3D<float>::EigenVectorsMatrixType vectors;
    // ITK sorts the eigenvalues in ascending order and stores the eigenvectors as rows, so row 2
    // is the main diffusion direction.
    tensors->GetOutput()->GetPixel(k).ComputeEigenAnalysis(values, vectors);
    // An eigenvector has no defined sign, d and -d being equally valid, hence the absolute value.
    const double cosine = std::abs(vectors[2][0] * d[0] + vectors[2][1] * d[1] + vectors[2][2] * d[2]);
    // Rounding can lift the cosine of two unit vectors slightly above 1, where acos returns NaN;
    // the minimum prevents that. The result is converted to degrees.
    EXPECT_LT(std::acos(std::min(1.0, cosine)) * 180 / M_PI, 2.0) << k;
  }
  // Without this the test would pass even if no voxel had been compared.
  EXPECT_GT(inside, 40u);
}

// A key the parameter file lacks keeps its default, and the run says so once
// on standard error; a file as the toolkit saves it draws no such line.
TEST(VornNerosim, MissingKeysAreNamedOnceOnStandardError)
{
  Inputs in;
  const std::string dir = in.folder.File("out");
  std::filesystem::create_directories(dir);
  const auto whole = Nerosim({"-i", in.fib, "-p", in.nsx, "-o", dir + "/whole.nii.gz", "--fix_seed"});
  ASSERT_EQ(whole.exitCode, 0) << whole.out << whole.err;
  EXPECT_EQ(whole.err.find("lacks"), std::string::npos) << whole.err;

  std::ifstream saved(in.nsx);
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  const auto at = text.find("<tEcho>");
  ASSERT_NE(at, std::string::npos);
  // Cuts out the whole element, both tags included: the count runs from the opening tag to the 8
  // characters of "</tEcho>" after its position.
  text.erase(at, text.find("</tEcho>", at) + 8 - at);
  const std::string lacking = in.folder.File("lacking.nsx");
  std::ofstream(lacking) << text;
  // The gradient files are looked up by the name of the parameter file, so the altered copy needs
  // its own pair.
  for (const char *side : {".bvals", ".bvecs"})
    std::filesystem::copy_file(in.nsx + side, lacking + side);
  const auto run = Nerosim({"-i", in.fib, "-p", lacking, "-o", dir + "/lacking.nii.gz", "--fix_seed"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // Matches the complete line up to the newline, so tEcho must be the only key listed.
  EXPECT_NE(run.err.find("Warning: \"" + lacking + "\" lacks tEcho; their defaults are used\n"), std::string::npos)
    << run.err;
  std::size_t lines = 0;
  // Counts occurrences by resuming one character past each hit. The file name lacking.nsx in the
  // message does not count, as it does not contain "lacks".
  for (std::size_t from = 0; (from = run.err.find("lacks", from)) != std::string::npos; ++from)
    ++lines;
  EXPECT_EQ(lines, 1u) << run.err;
}
