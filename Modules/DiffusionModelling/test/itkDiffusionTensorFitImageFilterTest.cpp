/*
 * Fits tensors to diffusion images simulated from known tensors and compares the result with the
 * truth. PhantomTensor supplies the tensors and TwoShells the directions; the simulated volumes
 * then go through Fit, which configures and runs the filter. A direction's length carries its
 * b-value: a volume is measured at the reference b-value times the squared length, so simulation
 * and fit must be given the same list and reference. The last test feeds uniform volumes with
 * unusable direction sets and checks the reason given in the exception.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"

#include <itkImageRegionConstIteratorWithIndex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>

using namespace vorn::testing::tensors;

namespace
{
  using Filter = itk::DiffusionTensorFitImageFilter<short, float>;

  // The configure callback runs last before Update, so it can override what was set before it. The
  // returned smart pointer keeps the image alive after the filter is gone.
  TensorImage::Pointer Fit(const Dwi *dwi,
                           const std::vector<Direction> &directions,
                           double bValue,
                           const std::function<void(Filter *)> &configure = {})
  {
    auto filter = Filter::New();
    filter->SetGradientImage(MakeDirections(directions), dwi);
    filter->SetBValue(bValue);
    if (configure)
      configure(filter);
    filter->Update();
    return filter->GetOutput();
  }

  /** The tensor of the multi-shell phantom: eigenvalues 1.5, 0.4 and 0.3 x 10⁻³ mm²/s, turned per voxel. */
  Tensor PhantomTensor(const itk::Index<3> &i)
  {
    // The rotation differs between voxels while the eigenvalues stay, so FA and the mean
    // diffusivity, (1.5 + 0.4 + 0.3) / 3 = 0.733 x 10⁻³, are the same throughout and just the
    // components vary. Voxel (0, 0, 0) has angle 0 and stays diagonal.
    return Rotated(Diagonal(1.5e-3, 0.4e-3, 0.3e-3), Direction(1, 0.3 * i[1], 0.2 + i[2]), 0.4 * (i[0] + 2 * i[1]));
  }

  /** b = 1000 and 3000 (reference 3000: the lower shell has directions of length √(1/3)) after the baselines. */
  std::vector<Direction> TwoShells(const std::vector<Direction> &baselines)
  {
    // The baselines come first and 30 + 31 weighted directions follow; tests rely on this order
    // when they change volume 0 or drop the first entry.
    std::vector<Direction> list = baselines;
    for (const Direction &g : FibonacciDirections(30))
      list.push_back(g * std::sqrt(1.0 / 3.0));
    for (const Direction &g : FibonacciDirections(31))
      list.push_back(g);
    return list;
  }

  double Fa(const Tensor &t) { return t.GetFractionalAnisotropy(); }
  double Md(const Tensor &t) { return t.GetTrace() / 3; }

  // Returns a fixed text when nothing is thrown, so a search for the expected message fails
  // visibly instead of passing. Exceptions of other types are not caught and fail the test by
  // themselves.
  std::string ErrorOf(const std::function<void()> &work)
  {
    try
    {
      work();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "no exception";
  }
} // namespace

TEST(DiffusionTensorFitImageFilter, MultiShellTensorsAtEveryVolumesOwnBValue)
{
  // Baselines as b = 0, and as scanners write them: b = 5 and b = 15 along some direction.
  const double b5 = std::sqrt(5.0 / 3000), b15 = std::sqrt(15.0 / 3000);
  // The lengths encode the small b-values: 3000 * (5 / 3000) = 5, and since (0, 0.6, 0.8) is a
  // unit vector, the other baseline has b = 15.
  const std::pair<const char *, std::vector<Direction>> layouts[] = {
      {"b = 0", {Direction(0, 0, 0), Direction(0, 0, 0)}},
      {"b = 5 and 15", {Direction(b5, 0, 0), Direction(0, 0.6 * b15, 0.8 * b15)}},
  };
  const TensorImage::Pointer truth = MakeTensorImage({{3, 3, 2}}, PhantomTensor);
  for (const auto &layout : layouts)
  {
    SCOPED_TRACE(layout.first);
    const std::vector<Direction> directions = TwoShells(layout.second);
    // Volumes are stored as short, so the baseline is high: the weakest signal, along the 1.5 x
    // 10⁻³ axis at b = 3000, is 20000 * exp(-4.5), about 222, and rounding changes it by at most
    // about 0.2 %.
    const Dwi::Pointer dwi = SimulateDwi(truth, directions, 3000, 20000);
    const TensorImage::Pointer tensors = Fit(dwi, directions, 3000);
    for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(tensors, tensors->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
    {
      const Tensor expected = truth->GetPixel(it.GetIndex());
      EXPECT_NEAR(Fa(it.Get()), Fa(expected), 0.005 * Fa(expected)) << it.GetIndex();
      EXPECT_NEAR(Md(it.Get()), Md(expected), 0.005 * Md(expected)) << it.GetIndex();
      // FA and mean diffusivity do not change under rotation; the components are what reveals a
      // tensor with the right eigenvalues and the wrong orientation.
      for (unsigned int c = 0; c < 6; ++c)
        EXPECT_NEAR(it.Get()[c], expected[c], 1e-5) << it.GetIndex() << ", component " << c;
    }
  }
}

TEST(DiffusionTensorFitImageFilter, WeightedAndPlainFitsAgreeOnCleanDataOnly)
{
  const TensorImage::Pointer truth = MakeTensorImage({{2, 2, 2}}, PhantomTensor);
  const std::vector<Direction> directions = TwoShells({Direction(0, 0, 0)});
  const Dwi::Pointer clean = SimulateDwi(truth, directions, 3000, 20000);
  // Leaves one unweighted least-squares fit: the first fit is ordinary and no weighted pass
  // follows.
  auto plain = [](Filter *f)
  {
    f->SetOrdinaryFirstFit(true);
    f->SetWeightedIterations(0);
  };
  const TensorImage::Pointer weighted = Fit(clean, directions, 3000);
  const TensorImage::Pointer ordinary = Fit(clean, directions, 3000, plain);
  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(weighted, weighted->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
    EXPECT_NEAR(Md(it.Get()), Md(ordinary->GetPixel(it.GetIndex())), 2e-6) << it.GetIndex();

  // Low signal at b = 3000: the log of a noisy small value pulls the plain fit's diffusivity down; the
  // weighted fit keeps it (the reason it is the default).
  const Dwi::Pointer noisy = SimulateDwi(truth, directions, 3000, 600);
  // The fixed seed repeats the same noise on each run, so the comparison of the two errors below
  // does not vary by chance.
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 12);
  for (std::size_t k = 0; k < noisy->GetPixelContainer()->Size(); ++k)
  {
    short &v = noisy->GetBufferPointer()[k];
    // The magnitude of two noisy channels, as in a magnitude image: it cannot be negative and is
    // biased upwards where the signal is weak. Here the weakest signal is 600 * exp(-4.5), about
    // 7, against a noise deviation of 12. The floor of 1 keeps the logarithm finite.
    v = static_cast<short>(std::max(1.0, std::round(std::hypot(v + noise(random), noise(random)))));
  }
  // Errors are summed over the eight voxels, since in a single voxel the plain fit may happen to
  // be closer.
  double weightedError = 0, plainError = 0;
  const TensorImage::Pointer w = Fit(noisy, directions, 3000), o = Fit(noisy, directions, 3000, plain);
  for (itk::ImageRegionConstIteratorWithIndex<TensorImage> it(truth, truth->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    weightedError += std::abs(Md(w->GetPixel(it.GetIndex())) - Md(it.Get()));
    plainError += std::abs(Md(o->GetPixel(it.GetIndex())) - Md(it.Get()));
  }
  EXPECT_LT(weightedError, plainError);
}

TEST(DiffusionTensorFitImageFilter, ThresholdAndDwisWithoutBaseline)
{
  const TensorImage::Pointer truth = MakeTensorImage({{2, 1, 1}}, PhantomTensor);
  const std::vector<Direction> directions = TwoShells({Direction(0, 0, 0)});
  const Dwi::Pointer dwi = SimulateDwi(truth, directions, 3000, 20000);
  // The second voxel's baseline is below the threshold: its tensor is zero.
  Dwi::PixelType dark = dwi->GetPixel({{1, 0, 0}});
  // Component 0 is the single baseline: 400 falls below the threshold of 500 set next, while the
  // first voxel keeps about 20000.
  dark[0] = 400;
  dwi->SetPixel({{1, 0, 0}}, dark);
  const TensorImage::Pointer tensors = Fit(dwi, directions, 3000, [](Filter *f) { f->SetThreshold(500); });
  EXPECT_GT(Md(tensors->GetPixel({{0, 0, 0}})), 0);
  EXPECT_EQ(Md(tensors->GetPixel({{1, 0, 0}})), 0);

  // Two shells determine S0 without a baseline: the fitted S0 stands in for it.
  const std::vector<Direction> noBaseline(directions.begin() + 1, directions.end());
  // Along a direction the log signal is a line in b, and the two points at 1000 and 3000 fix its
  // value at b = 0.
  const Dwi::Pointer weightedOnly = SimulateDwi(truth, noBaseline, 3000, 20000);
  const TensorImage::Pointer fitted = Fit(weightedOnly, noBaseline, 3000);
  EXPECT_NEAR(Md(fitted->GetPixel({{0, 0, 0}})), Md(truth->GetPixel({{0, 0, 0}})), 1e-6);
  // The fitted S0 of about 20000 is below 30000, so the voxel is rejected just as a measured
  // baseline would be.
  EXPECT_EQ(Md(Fit(weightedOnly, noBaseline, 3000, [](Filter *f) { f->SetThreshold(30000); })->GetPixel({{0, 0, 0}})),
            0);
}

TEST(DiffusionTensorFitImageFilter, RefusesInputsThatDetermineNoTensor)
{
  const Dwi::Pointer seven = UniformDwi({{1, 1, 1}}, std::vector<short>(7, 500));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Direction> six = WithBaselines(1, SixDirections());
  // Six weighted volumes are enough by number, but they measure a single tensor component; this
  // case reaches the check on the directions themselves.
  std::vector<Direction> alongX(7, Direction(1, 0, 0));
  alongX[0] = Direction(0, 0, 0);
  std::vector<Direction> notFinite = six;
  notFinite[3] = Direction(nan, 0, 0);
  // One b-value without a baseline: S0 and the trace cannot be told apart.
  const std::vector<Direction> oneShell = SixDirections();

  struct Case
  {
    const char *name;
    std::vector<Direction> directions;
    double bValue;
    const char *message;
  };
  // Each list has seven entries to match the seven volumes, so the mismatch error tested further
  // down cannot hide the one expected here. In the second case unit vectors at b = 20 leave seven
  // baselines and no weighted volume.
  const Case cases[] = {
      {"five weighted volumes", WithBaselines(2, FibonacciDirections(5)), 1000, "a tensor fit needs at least 6"},
      {"b = 20 counts as 0", six, 20, "has 0 diffusion-weighted volumes"},
      {"all along one axis", alongX, 1000, "do not determine a tensor"},
      {"no reference b-value", six, 0, "must be positive"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf([&] { Fit(seven, c.directions, c.bValue); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_NE(ErrorOf([&] { Fit(seven, notFinite, 1000); }).find("is not finite"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Fit(seven, FibonacciDirections(8), 1000); }).find("8 gradient directions specified but the "
                                                                            "DWI has 7 volumes"),
            std::string::npos);
  // The set without a baseline has six entries, so it needs an image of six volumes to get past
  // the count check.
  const Dwi::Pointer sixVolumes = UniformDwi({{1, 1, 1}}, std::vector<short>(6, 500));
  EXPECT_NE(ErrorOf([&] { Fit(sixVolumes, oneShell, 1000); }).find("do not determine a tensor"), std::string::npos);
}
