// VornFitFibersToImage on a phantom of two crossing bundles: four fibers
// along x (true weight 1) and four along y (true weight 3) on a 12^3 grid,
// explained by a scalar density image, a peak image or a DWI.
#include "../../../MriSimulation/test/vornSimulationTestFixtures.h"
#include "vornDiffusionPropertyHelper.h"
#include "vornFiberAppsTestHelpers.h"

#include <itkImageFileWriter.h>

#include <cmath>
#include <filesystem>

using namespace vorn::testing;

namespace
{
  ProgramResult Fit(const std::vector<std::string> &arguments)
  {
    return RunProgram(BuiltProgram("VornFitFibersToImage"), arguments);
  }

  constexpr unsigned int GridSize = 12;

  /** Length (mm) of a fiber from voxel centre 0 to 11 inside voxel i. */
  double LengthIn(long i)
  {
    // Voxel i spans i - 0.5 to i + 0.5, so a fiber that starts at 0 and ends at 11 covers only
    // half of the two end voxels. The parts add up to the fiber's length: 0.5 + 10 * 1 + 0.5 = 11
    // mm.
    return (i == 0 || i == 11) ? 0.5 : 1.0;
  }

  /** The true densities of the x and the y bundle at a voxel. */
  std::pair<double, double> Densities(const itk::Index<3> &i)
  {
    // WriteBundles puts both bundles in the slice z = 0, so every other slice must be empty.
    if (i[2] != 0)
      return {0, 0};
    // Each row from 4 to 7 holds one fiber of the bundle, so the density is weight times length in
    // the voxel. Voxel (0, 5, 0) gives {0.5, 0}, voxel (5, 0, 0) gives {0, 1.5}, and voxel (5, 5,
    // 0), where the bundles cross, gives {1, 3}.
    const double x = (i[1] >= 4 && i[1] <= 7) ? LengthIn(i[0]) : 0;
    const double y = (i[0] >= 4 && i[0] <= 7) ? 3 * LengthIn(i[1]) : 0;
    return {x, y};
  }

  /** Writes the bundles as x.fib (with `alongX` fibers) and y.fib (with
   *  `alongY`), plus a fiber in an empty corner of y when asked. */
  std::vector<std::string> WriteBundles(const TemporaryDirectory &folder,
                                        unsigned int alongX = 4,
                                        unsigned int alongY = 4,
                                        bool strayFiber = false)
  {
    // The fibers carry no weights here; the ratio of 1 to 3 exists only in the images, and the fit
    // has to find it.
    std::vector<Fiber> x, y;
    // The rows 4 to 7 are reused in turn once there are more than four fibers. Ten fibers put
    // three each on rows 4 and 5 and two each on rows 6 and 7, so the bundle keeps its width.
    for (unsigned int k = 0; k < alongX; ++k)
      x.push_back({{0, 4.0 + k % 4, 0}, {11, 4.0 + k % 4, 0}});
    for (unsigned int k = 0; k < alongY; ++k)
      y.push_back({{4.0 + k % 4, 0, 0}, {4.0 + k % 4, 11, 0}});
    // The stray fiber lies in slice z = 5, where Densities is 0. It is appended last, so with four
    // fibers along y it has index 4, which the weight file check relies on.
    if (strayFiber)
      y.push_back({{0, 0, 5}, {3, 0, 5}});
    WriteTractogram(MakeBundle(x), folder.File("x.fib"));
    WriteTractogram(MakeBundle(y), folder.File("y.fib"));
    return {folder.File("x.fib"), folder.File("y.fib")};
  }

  template <typename TImage>
  typename TImage::Pointer Grid(unsigned int lastSize = 0)
  {
    // Makes a zero-filled image with GridSize voxels along each axis. For a 4D image the last axis
    // gets `lastSize` instead; for a 3D image that argument has no effect.
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(GridSize);
    if (TImage::ImageDimension == 4)
      size[3] = lastSize;
    image->SetRegions(size);
    image->Allocate();
    // Allocate leaves the voxels undefined, and the callers set only those that carry signal.
    image->FillBuffer(0);
    return image;
  }

  template <typename TImage>
  void WriteItk(TImage *image, const std::string &path)
  {
    auto writer = itk::ImageFileWriter<TImage>::New();
    writer->SetInput(image);
    writer->SetFileName(path);
    writer->Update();
  }

  std::string WriteScalarPhantom(const TemporaryDirectory &folder)
  {
    // The image holds only the sum of both densities, so the crossing voxels read 1 + 3 = 4 and do
    // not say which bundle contributes what. The voxels outside the crossing, which belong to one
    // bundle alone, settle the weights.
    auto image = Grid<itk::Image<double, 3>>();
    for (itk::ImageRegionIteratorWithIndex<itk::Image<double, 3>> it(image, image->GetLargestPossibleRegion());
         !it.IsAtEnd();
         ++it)
    {
      const auto [x, y] = Densities(it.GetIndex());
      it.Set(x + y);
    }
    WriteItk(image.GetPointer(), folder.File("density.nrrd"));
    return folder.File("density.nrrd");
  }

  std::size_t LineCount(const std::string &path)
  {
    // Counts line ends, so a last line without one is not counted, while Lines would still return
    // it. A file that cannot be opened gives 0, because ReadText then returns an empty text.
    const std::string text = ReadText(path);
    return std::count(text.begin(), text.end(), '\n');
  }

  std::vector<std::string> Lines(const std::string &path)
  {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
} // namespace

TEST(VornFitFibersToImage, ScalarFitNamesOutputsAfterRootAndTractogram)
{
  TemporaryDirectory folder;
  auto inputs = WriteBundles(folder);
  // A .trk input keeps its name without the extension.
  auto trk = ReadTractogram(inputs[0]);
  vorn::IOUtil::Save(trk, folder.File("cst_left.trk"), false);
  const std::string image = WriteScalarPhantom(folder);
  // The outputs get a folder of their own, so that counting its files does not include the inputs
  // and the phantom image.
  std::filesystem::create_directory(folder.File("out"));
  // The root is a plain prefix to which the tractogram's name is joined without a separator:
  // "out/fit" and "cst_left" give "out/fitcst_left_fitted.fib".
  const std::string root = folder.File("out/fit");

  const ProgramResult run = Fit({"-i1",
                                 folder.File("cst_left.trk"),
                                 inputs[1],
                                 "-i2",
                                 image,
                                 "-o",
                                 root,
                                 "--regu",
                                 "NONE",
                                 "--max_iter",
                                 "200",
                                 "--save_weights"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Coverage: "), std::string::npos);
  // Two tractograms, each with one fitted .fib file and one weights .txt file, make four.
  EXPECT_EQ(FilesIn(folder.File("out")).size(), 4u) << "no image written without --save_res";
  ASSERT_TRUE(std::filesystem::exists(folder.File("out/fitcst_left_fitted.fib")));
  ASSERT_TRUE(std::filesystem::exists(folder.File("out/fity_fitted.fib")));
  const auto x = WeightsOf(ReadTractogram(folder.File("out/fitcst_left_fitted.fib")));
  const auto y = WeightsOf(ReadTractogram(folder.File("out/fity_fitted.fib")));
  ASSERT_EQ(x.size(), 4u);
  ASSERT_EQ(y.size(), 4u);
  // The test compares the ratio of the weights and not their absolute size, which depends on how
  // the program scales image and fibers. Values from 2.85 to 3.15 pass.
  EXPECT_NEAR(y[0] / x[0], 3.0, 0.15);
  EXPECT_EQ(LineCount(folder.File("out/fitcst_left_weights.txt")), 4u);
  // Line k of the text file belongs to fiber k of the tractogram. The tolerance is relative, to
  // allow for the digits lost in printing.
  EXPECT_NEAR(std::stod(Lines(folder.File("out/fity_weights.txt"))[2]), y[2], 1e-4 * y[2]);
}

TEST(VornFitFibersToImage, JoinFilterAndWeightFiles)
{
  TemporaryDirectory folder;
  const std::string image = WriteScalarPhantom(folder);
  {
    // 10 + 5 fibers joined in input order.
    const auto inputs = WriteBundles(folder, 10, 5);
    const ProgramResult run = Fit(
        {"-i1", inputs[0], inputs[1], "-i2", image, "-o", folder.File("joined"), "--join_tracts", "--regu", "NONE"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto joined = ReadTractogram(folder.File("joined_fitted.fib"));
    ASSERT_EQ(joined->GetNumFibers(), 15u);
    // Point 1 is the far end of a fiber. Along x it has x = 11 and y between 4 and 7, along y the
    // reverse, so one coordinate tells the bundles apart on either side of the boundary between
    // index 9 and 10.
    const auto fibers = FibersOf(joined);
    EXPECT_EQ(fibers[9][1][0], 11) << "the first ten fibers run along x";
    EXPECT_EQ(fibers[10][1][1], 11) << "then the five along y";
  }
  {
    // A stray fiber where the image is 0 gets weight 0 (a slight lasso
    // holds it at the bound).
    const auto inputs = WriteBundles(folder, 4, 4, true);
    const std::vector<std::string> base = {"-i1",
                                           inputs[0],
                                           inputs[1],
                                           "-i2",
                                           image,
                                           "--regu",
                                           "Lasso",
                                           "--lambda",
                                           "0.001",
                                           "--max_iter",
                                           "200",
                                           "--filter_zero",
                                           "--save_weights"};
    // Both runs start from the same options and differ only in the output root and in
    // --join_tracts.
    auto arguments = base;
    arguments.insert(arguments.end(), {"-o", folder.File("apart")});
    ProgramResult run = Fit(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // y.fib holds five fibers here, and --filter_zero removes the stray one from the written
    // tractogram.
    EXPECT_EQ(ReadTractogram(folder.File("aparty_fitted.fib"))->GetNumFibers(), 4u);
    EXPECT_EQ(LineCount(folder.File("aparty_weights.txt")), 5u)
        << "every fiber of the fitted tractogram, the zero weight included";
    EXPECT_EQ(std::stod(Lines(folder.File("aparty_weights.txt"))[4]), 0.0);
    EXPECT_EQ(LineCount(folder.File("apartx_weights.txt")), 4u);

    arguments = base;
    arguments.insert(arguments.end(), {"-o", folder.File("joined0"), "--join_tracts"});
    run = Fit(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // Nine fibers go in and eight remain after the filter. The joined weights file lists only
    // those eight, unlike the separate files above, where the zero weight keeps its line.
    EXPECT_EQ(ReadTractogram(folder.File("joined0_fitted.fib"))->GetNumFibers(), 8u);
    EXPECT_EQ(LineCount(folder.File("joined0_weights.txt")), 8u);
  }
}

TEST(VornFitFibersToImage, BundleBasedFitRepeatsOneWeight)
{
  TemporaryDirectory folder;
  const std::string image = WriteScalarPhantom(folder);
  const auto inputs = WriteBundles(folder);
  // The spelling "lasso" is deliberate: names are matched by case, and the "Lasso" of the test
  // above is the known one. The run goes on with the default and succeeds.
  const ProgramResult run = Fit({"-i1",
                                 inputs[0],
                                 inputs[1],
                                 "-i2",
                                 image,
                                 "-o",
                                 folder.File("b"),
                                 "--bundle_based",
                                 "--save_weights",
                                 "--regu",
                                 "lasso"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Regularization type: VOXEL_VARIANCE"), std::string::npos)
      << "an unknown name keeps the default";
  EXPECT_NE(run.out.find("Unknown regularization 'lasso'"), std::string::npos);
  const auto lines = Lines(folder.File("by_weights.txt"));
  // Each fiber still gets a line of its own, although the bundle has a single weight. The lines
  // are compared as text, so the repeated values must be printed identically.
  ASSERT_EQ(lines.size(), 4u);
  for (const auto &line : lines)
    EXPECT_EQ(line, lines[0]);
}

TEST(VornFitFibersToImage, RefusesImagesOfOtherKinds)
{
  TemporaryDirectory folder;
  const auto inputs = WriteBundles(folder);
  // The first refused image has only two dimensions; its size and buffer are otherwise valid, so
  // that the dimension is the reason for the refusal.
  auto flat = itk::Image<double, 2>::New();
  itk::Image<double, 2>::SizeType size;
  size.Fill(GridSize);
  flat->SetRegions(size);
  flat->Allocate();
  flat->FillBuffer(1);
  WriteItk(flat.GetPointer(), folder.File("flat.nrrd"));
  // Four components along the fourth axis: not a peak image.
  auto fourD = Grid<itk::Image<float, 4>>(4);
  fourD->FillBuffer(1);
  WriteItk(fourD.GetPointer(), folder.File("fourd.nrrd"));

  for (const std::string image : {"flat.nrrd", "fourd.nrrd"})
  {
    // Residuals and weights are both requested, so that any output written before the image is
    // refused would show up in the file count below.
    const ProgramResult run =
        Fit({"-i1", inputs[0], "-i2", folder.File(image), "-o", folder.File("bad"), "--save_res", "--save_weights"});
    EXPECT_EQ(run.exitCode, 1) << image;
    EXPECT_NE(
        run.err.find(
            "Input image invalid. Valid options are peak image, 3D scalar image or raw diffusion-weighted image."),
        std::string::npos)
        << run.out;
  }
  // The four files are the test's own: x.fib, y.fib, flat.nrrd and fourd.nrrd.
  EXPECT_EQ(FilesIn(folder.Path().string()).size(), 4u) << "nothing written";
}

TEST(VornFitFibersToImage, PeakImageWithResiduals)
{
  TemporaryDirectory folder;
  const auto inputs = WriteBundles(folder);
  // Six volumes hold two peaks of three components each: volumes 0 to 2 are the first peak and 3
  // to 5 the second. The x density goes to volume 0, the y density to volume 3 + 1 = 4, and the
  // peak's length carries the density. Voxel (5, 5, 0) thus holds the peaks (1, 0, 0) and (0, 3,
  // 0).
  auto peaks = Grid<itk::Image<float, 4>>(6);
  for (unsigned int x = 0; x < GridSize; ++x)
    for (unsigned int y = 0; y < GridSize; ++y)
    {
      const auto [dx, dy] = Densities({{x, y, 0}});
      peaks->SetPixel({{x, y, 0, 0}}, dx);
      peaks->SetPixel({{x, y, 0, 4}}, dy);
    }
  WriteItk(peaks.GetPointer(), folder.File("peaks.nrrd"));
  const ProgramResult run = Fit({"-i1",
                                 inputs[0],
                                 inputs[1],
                                 "-i2",
                                 folder.File("peaks.nrrd"),
                                 "-o",
                                 folder.File("p"),
                                 "--save_res",
                                 "--regu",
                                 "NONE",
                                 "--max_iter",
                                 "200"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Coverage: 100.00%"), std::string::npos) << run.out;
  // The images are named after the root and an underscore, as in p_fitted.nii.gz, which keeps them
  // apart from the tractograms such as px_fitted.fib.
  for (const std::string name : {"fitted", "residual", "overexplained", "underexplained"})
    EXPECT_TRUE(std::filesystem::exists(folder.File("p_" + name + ".nii.gz"))) << name;
  const auto x = WeightsOf(ReadTractogram(folder.File("px_fitted.fib")));
  const auto y = WeightsOf(ReadTractogram(folder.File("py_fitted.fib")));
  EXPECT_NEAR(y[1] / x[1], 3.0, 0.15);
}

TEST(VornFitFibersToImage, DwiResidualsReloadAsDwis)
{
  TemporaryDirectory folder;
  const auto inputs = WriteBundles(folder);
  // The zero vector comes first and stands for the volume without diffusion weighting; its signal
  // is exp(0) = 1 for both bundles.
  std::vector<Vec3> gradients = {V3(0, 0, 0)};
  for (const auto &g : HemisphereDirections(30))
    gradients.push_back(g);
  // Tensor signals at the reference b-value 2000 of the DWI (the app's
  // model: diffusivities 0.002 along the fiber, 0.0005 across).
  const auto signal = [](const Vec3 &e1, const Vec3 &g)
  {
    // This is the signal of a tensor with one long axis `e1`, a unit vector: the 0.0005 applies in
    // all directions and 0.0015 is added along the fiber. A unit gradient along the fiber gives
    // exp(-2000 * 0.002) = exp(-4), about 0.018, and one across it exp(-1), about 0.37.
    const double along = g * e1;
    return std::exp(-2000 * (0.0005 * g.GetSquaredNorm() + 0.0015 * along * along));
  };
  vorn::Image::Pointer dwi = MakeDwi(gradients,
                                     GridSize,
                                     [&](const itk::Index<3> &i, const Vec3 &g)
                                     {
                                       // The signals of both bundles add up, weighted by their
                                       // densities. In a crossing voxel the unweighted volume is
                                       // 400 * (1 + 3) = 1600, large enough for rounding to whole
                                       // numbers to matter little.
                                       const auto [dx, dy] = Densities(i);
                                       return 400 * (dx * signal(V3(1, 0, 0), g) + dy * signal(V3(0, 1, 0), g));
                                     });
  // The program sees only the saved file, so the b-value must be on the image before it is
  // written. The loop below expects the same 2000 in each output.
  vorn::DiffusionPropertyHelper::SetReferenceBValue(dwi, 2000);
  vorn::DiffusionPropertyHelper::InitializeImage(dwi);
  vorn::IOUtil::Save(dwi, folder.File("dwi.nii.gz"), false);

  const ProgramResult run = Fit({"-i1",
                                 inputs[0],
                                 inputs[1],
                                 "-i2",
                                 folder.File("dwi.nii.gz"),
                                 "-o",
                                 folder.File("d"),
                                 "--save_res",
                                 "--regu",
                                 "NONE",
                                 "--max_iter",
                                 "200"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const auto x = WeightsOf(ReadTractogram(folder.File("dx_fitted.fib")));
  const auto y = WeightsOf(ReadTractogram(folder.File("dy_fitted.fib")));
  EXPECT_NEAR(y[1] / x[1], 3.0, 0.15);
  for (const std::string name : {"fitted", "residual", "overexplained", "underexplained"})
  {
    // The DWI outputs end in "_image.nii.gz", whereas those of a peak image do not have the
    // "_image" part.
    const auto loaded = vorn::IOUtil::Load(folder.File("d_" + name + "_image.nii.gz"));
    ASSERT_EQ(loaded.size(), 1u) << name;
    // This pointer does not own the image; `loaded` keeps it alive for the rest of the loop body.
    auto *image = dynamic_cast<vorn::Image *>(loaded[0].GetPointer());
    ASSERT_TRUE(vorn::DiffusionPropertyHelper::IsDiffusionWeightedImage(image)) << name;
    EXPECT_EQ(vorn::DiffusionPropertyHelper::GetReferenceBValue(image), 2000) << name;
    const auto *directions = vorn::DiffusionPropertyHelper::GetGradientContainer(image);
    // The sizes must agree before the loop indexes the loaded directions with the input's count.
    // The order is checked as well, since direction k is compared with input direction k.
    ASSERT_EQ(directions->Size(), gradients.size());
    for (unsigned int k = 0; k < gradients.size(); ++k)
      for (unsigned int d = 0; d < 3; ++d)
        EXPECT_NEAR(directions->ElementAt(k)[d], gradients[k][d], 1e-5) << name << " volume " << k;
    if (name == "residual")
    {
      // The model predicts the DWI at its own b-value: what remains is
      // rounding and the optimizer stopping short (a model at b = 1000
      // would leave residuals of a hundred and more).
      auto residual = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
      // Every voxel and volume is checked, including the empty ones, where neither the phantom nor
      // the model has any signal.
      for (itk::ImageRegionIterator<itk::VectorImage<short, 3>> it(residual, residual->GetLargestPossibleRegion());
           !it.IsAtEnd();
           ++it)
        for (unsigned int k = 0; k < gradients.size(); ++k)
          ASSERT_LE(std::abs(it.Get()[k]), 10) << it.GetIndex() << " volume " << k;
    }
  }
}
