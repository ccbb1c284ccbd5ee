/*
 * Reconstructs orientation distribution functions (ODFs) from simulated diffusion signals and
 * checks them against closed forms, a separate least-squares fit or known fibre axes. Most tests
 * build a gradient container, simulate an image with one volume per container entry, and pass both
 * to Reconstruct, which sets up and runs a filter. Results are read from the ODF output and from
 * the filter's coefficient, baseline and ODF-sum images. The b-value has to be set before the
 * gradient image, because the filter uses it to tell baselines from weighted volumes. The rest
 * covers refused input, repeated updates, threading and the mode without ODFs.
 */
#include "itkAnalyticalDiffusionQballReconstructionImageFilter.h"
#include "itkOrientationDistributionFunction.h"
#include "vornDiffusionModellingHelperFunctions.h"
#include "vornException.h"
#include "vornQballHelperFunctions.h"
#include "vornQballTestFixtures.h"
#include "vornTestCaptureStdout.h"

#include <itkImageRegionConstIterator.h>
#include <vnl/algo/vnl_svd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vorn::testing;

namespace
{
  template <int L>
  using Filter = itk::AnalyticalDiffusionQballReconstructionImageFilter<short, short, float, L, 252>;
  using Container = vorn::GradientDirectionsContainerType;
  const Dwi::IndexType Centre = {{1, 1, 1}};
  // The constant spherical harmonic, 1 / sqrt(4π). A constant function s therefore has the single
  // coefficient s · sqrt(4π).
  const double Y00 = 0.28209479177387814;
  // Six components of a symmetric tensor in the order xx, xy, xz, yy, yz, zz: the large
  // diffusivity is at xx here and at yy in AlongY.
  const std::vector<double> AlongX = {1.7e-3, 0, 0, 0.3e-3, 0, 0.3e-3};
  const std::vector<double> AlongY = {0.3e-3, 0, 0, 1.7e-3, 0, 0.3e-3};

  template <int L>
  typename Filter<L>::Pointer Reconstruct(const Container *gradients,
                                          const Dwi *dwi,
                                          int method,
                                          double lambda,
                                          unsigned int workUnits = 0,
                                          float b = 1000)
  {
    // SetGradientImage throws while the b-value is unset, so SetBValue comes first. The method
    // arrives as an int so that tests can also pass numbers the filter must refuse; workUnits = 0
    // keeps the filter's default.
    auto filter = Filter<L>::New();
    filter->SetBValue(b);
    filter->SetGradientImage(gradients, dwi);
    filter->SetNormalizationMethod(static_cast<typename Filter<L>::Normalization>(method));
    filter->SetLambda(lambda);
    if (workUnits > 0)
      filter->SetNumberOfWorkUnits(workUnits);
    // The filter writes progress to standard output while it runs; the capture keeps that out of
    // the test log.
    CaptureStdout quiet;
    filter->Update();
    return filter;
  }

  /** Baselines s0, every diffusion-weighted volume s. */
  Dwi::Pointer Isotropic(const Container *gradients, double s0, double s)
  {
    return MakeDwi(gradients, 3, [&](const Dwi::IndexType &, unsigned int k) {
      // Only a gradient of exactly zero length counts as a baseline here, while the filter also
      // accepts short gradients.
      return gradients->ElementAt(k).magnitude() == 0 ? s0 : s;
    });
  }

  /** The tensors' mean signal at b, baseline 10000. */
  Dwi::Pointer TensorDwi(const Container *gradients, const std::vector<std::vector<double>> &tensors, double b)
  {
    return MakeDwi(gradients, 3, [&](const Dwi::IndexType &, unsigned int k) {
      double s = 0;
      for (const auto &d : tensors)
        s += TensorSignal(d, gradients->ElementAt(k), b, 10000.0) / tensors.size();
      return s;
    });
  }

  template <int L>
  vnl_vector<float> Coefficients(typename Filter<L>::Pointer filter, const Dwi::IndexType &voxel = Centre)
  {
    // The pixel is copied twice, into c and then into the vector, so the result does not point
    // into the filter's image.
    const auto c = filter->GetCoefficientImage()->GetPixel(voxel);
    return vnl_vector<float>(c.GetDataPointer(), c.Size());
  }

  double AngleDegrees(const Direction &a, const Direction &b)
  {
    // Directions are treated as axes: the absolute value makes u and -u equal, so angles lie
    // between 0 and 90 degrees. Rounding can push the quotient slightly above 1, where acos would
    // return NaN; min prevents that.
    return std::acos(std::min(1.0, std::abs(dot_product(a, b)) / (a.magnitude() * b.magnitude()))) * 57.29577951308232;
  }

  /** The largest value of the SH series on a dense sphere, and the largest
   *  more than 45 degrees away from it. */
  std::pair<Direction, Direction> TwoPeaks(const vnl_vector<float> &c, int order)
  {
    // 8000 points leave roughly 2 degrees between neighbours, which limits how exactly a peak can
    // be located and explains tolerances of 3 degrees.
    const auto sphere = FibonacciDirections(8000);
    std::vector<float> values;
    for (const Direction &u : sphere)
      values.push_back(vorn::sh::GetValue(c, order, u, true));
    const auto first = std::max_element(values.begin(), values.end()) - values.begin();
    // -1 means that no candidate has been found yet, and testing it first keeps values[second]
    // from being read with that index. The 45 degree limit excludes the flanks of the first peak,
    // and its mirror image too, as AngleDegrees ignores the sign.
    long second = -1;
    for (std::size_t i = 0; i < sphere.size(); ++i)
      if (AngleDegrees(sphere[i], sphere[first]) > 45 && (second < 0 || values[i] > values[second]))
        second = static_cast<long>(i);
    return {sphere[first], sphere[second]};
  }

  template <int L>
  void CheckIsotropicSolidAngle()
  {
    SCOPED_TRACE("order " + std::to_string(L));
    auto gradients = Gradients(FibonacciDirections(100));
    // Order L has (L + 1)(L + 2) / 2 coefficients, so order 12 needs 91 and 100 directions are
    // enough for every order tested.
    auto filter = Reconstruct<L>(gradients, Isotropic(gradients, 8000, 3000), Filter<L>::SolidAngle, 0.006);
    const auto odf = filter->GetOutput()->GetPixel(Centre);
    // A failing ASSERT leaves only this helper; the caller goes on with the next order, and
    // SCOPED_TRACE names the order in the message.
    for (unsigned int i = 0; i < 252; ++i)
      ASSERT_NEAR(odf[i], 1.0 / 252, 1e-7) << "direction " << i;
    const auto c = Coefficients<L>(filter);
    EXPECT_NEAR(c[0], 0.2820948, 1e-6);
    for (unsigned int j = 1; j < c.size(); ++j)
      ASSERT_NEAR(c[j], 0.0, 1e-5) << "coefficient " << j;
    // The sum image holds the sum of the ODF values minus 1, so a normalised ODF gives 0.
    EXPECT_NEAR(filter->GetOdfSumImage()->GetPixel(Centre), 0.0, 1e-5);
    EXPECT_EQ(filter->GetB0Image()->GetPixel(Centre), 8000.0f);
  }
} // namespace

TEST(AnalyticalDiffusionQballReconstructionImageFilter, IsotropicSignalGivesTheUniformOdfAtEveryOrder)
{
  CheckIsotropicSolidAngle<2>();
  CheckIsotropicSolidAngle<4>();
  CheckIsotropicSolidAngle<6>();
  CheckIsotropicSolidAngle<8>();
  CheckIsotropicSolidAngle<10>();
  CheckIsotropicSolidAngle<12>();
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, EveryMethodOnAConstantSignal)
{
  // Baseline 8000, constant signal s, b = 1000: the fit of a constant is exact,
  // so each method's ODF value and first coefficient follow in closed form.
  const double sqrt4pi = 3.5449077018110318, log8000 = std::log(8000.0), clamp = -6.9077554;
  // For method 0 the signal is divided by the baseline: c0 = 4000 / 8000 · 3.5449 + 0.2821 =
  // 2.0546, and the ODF is scaled to sum 1. Methods 1 and 4 give (ln 8000 - ln 4000) / 1000 =
  // 6.93e-4. A signal of 0 has no logarithm, so method 4 works with the clamp value, which equals
  // ln 0.001, and gives about 0.0159.
  struct Case
  {
    int method;
    double signal, odf, c0;
  } cases[] = {
    {0, 4000, 1.0 / 252, 0.5 * sqrt4pi + Y00},
    {1, 4000, (log8000 - std::log(4000.0)) / 1000, std::log(4000.0) * sqrt4pi + Y00},
    {2, 4000, 0.5, 4000 * sqrt4pi + Y00},
    {3, 4000, 4000, 4000 * sqrt4pi + Y00},
    {4, 4000, (log8000 - std::log(4000.0)) / 1000, std::log(4000.0) * sqrt4pi + Y00},
    {4, 0, (log8000 - clamp) / 1000, clamp * sqrt4pi + Y00},
    {5, 4000, 4000, 4000 * sqrt4pi + Y00},
    {6, 4000, 1.0 / 252, Y00},
  };
  auto gradients = Gradients(FibonacciDirections(60));
  for (const Case &c : cases)
  {
    SCOPED_TRACE("method " + std::to_string(c.method) + ", signal " + std::to_string(c.signal));
    auto filter = Reconstruct<4>(gradients, Isotropic(gradients, 8000, c.signal), c.method, 0.006);
    const auto odf = filter->GetOutput()->GetPixel(Centre);
    const auto coefficients = Coefficients<4>(filter);
    for (unsigned int i = 0; i < 252; ++i)
      ASSERT_NEAR(odf[i], c.odf, 1e-5 * std::abs(c.odf)) << "direction " << i;
    EXPECT_NEAR(coefficients[0], c.c0, 1e-5 * std::abs(c.c0) + 1e-6);
    for (unsigned int j = 1; j < coefficients.size(); ++j)
      ASSERT_NEAR(coefficients[j], 0.0, 1e-5 * std::abs(c.c0) + 1e-5) << "coefficient " << j;
    // Methods that do not normalise give large sums: 252 · 4000 - 1 = 1007999 for method 3.
    EXPECT_NEAR(filter->GetOdfSumImage()->GetPixel(Centre), 252 * c.odf - 1, 1e-5 * 252 * std::abs(c.odf) + 1e-5);
  }
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, SingleTensorPeaksAlongItsAxis)
{
  auto gradients = Gradients(FibonacciDirections(60));
  for (double b : {1000.0, 3000.0})
  {
    // The loop's b goes both into the simulated signal and into the filter; the 0 before it leaves
    // the number of work units at its default.
    auto filter = Reconstruct<4>(gradients, TensorDwi(gradients, {AlongX}, b), Filter<4>::SolidAngle, 0.006, 0, b);
    const auto peaks = TwoPeaks(Coefficients<4>(filter), 4);
    EXPECT_LT(AngleDegrees(peaks.first, Direction(1, 0, 0)), 3.0) << "b = " << b << ", peak " << peaks.first;
  }
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, ResolvesANinetyDegreeCrossing)
{
  auto gradients = Gradients(FibonacciDirections(60));
  auto filter =
    Reconstruct<6>(gradients, TensorDwi(gradients, {AlongX, AlongY}, 3000), Filter<6>::SolidAngle, 0.006, 0, 3000);
  const auto peaks = TwoPeaks(Coefficients<6>(filter), 6);
  const Direction x(1, 0, 0), y(0, 1, 0);
  // Both fibres have the same weight, so rounding decides which peak is found first. The peaks are
  // matched to the nearer axis before they are checked.
  const bool xFirst = AngleDegrees(peaks.first, x) < AngleDegrees(peaks.first, y);
  EXPECT_LT(AngleDegrees(peaks.first, xFirst ? x : y), 3.0) << peaks.first;
  EXPECT_LT(AngleDegrees(peaks.second, xFirst ? y : x), 3.0) << peaks.second;
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, RawSignalRecoversAnShSeries)
{
  // A known series sampled on the directions: method 5 without regularisation
  // returns the least-squares fit of the (rounded) samples, its first
  // coefficient raised by Y00; the ODF is the fitted series without that raise.
  const auto directions = FibonacciDirections(60);
  auto gradients = Gradients(directions);
  // The fixed seed gives the same series on every run.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> uniform(-100, 100);
  // Order 4 has 5 · 6 / 2 = 15 coefficients.
  vnl_vector<float> truth(15);
  for (float &c : truth)
    c = uniform(random);
  // Set after the random fill, which would otherwise overwrite it. It gives a mean signal of 2000
  // · 0.2821 = 564, more than the other terms can take away, so the samples stay positive.
  truth[0] = 2000;
  auto dwi = MakeDwi(gradients, 3, [&](const Dwi::IndexType &, unsigned int k) {
    return k == 0 ? 1000.0 : vorn::sh::GetValue(truth, 4, gradients->ElementAt(k), true);
  });
  auto filter = Reconstruct<4>(gradients, dwi, Filter<4>::RawSignal, 0.0);
  const auto c = Coefficients<4>(filter);

  vnl_matrix<double> directionMatrix(3, 60);
  vnl_vector<double> samples(60);
  for (unsigned int k = 0; k < 60; ++k)
  {
    directionMatrix.set_column(k, directions[k].as_ref());
    // Volume 0 is the baseline, so direction k belongs to volume k + 1.
    samples[k] = dwi->GetPixel(Centre)[k + 1];
  }
  const vnl_matrix<float> floatBasis = vorn::sh::CalcShBasisForDirections(4, directionMatrix, true);
  vnl_matrix<double> basis(60, 15);
  for (unsigned int k = 0; k < 60; ++k)
    for (unsigned int j = 0; j < 15; ++j)
      basis(k, j) = floatBasis(k, j);
  // The reference solution is computed in double from the samples as stored in the image, so it
  // contains the same rounding to whole numbers that the filter sees.
  const vnl_vector<double> fit = vnl_svd<double>(basis).solve(samples);
  for (unsigned int j = 0; j < 15; ++j)
  {
    EXPECT_NEAR(c[j], fit[j] + (j == 0 ? Y00 : 0.0), 0.01) << "coefficient " << j;
    // The looser limit allows for that rounding, which separates the fit from the true series; the
    // filter itself must stay within 0.01 of the fit.
    EXPECT_NEAR(fit[j], truth[j], 0.5) << "coefficient " << j;
  }

  vnl_vector<float> withoutRaise = c;
  withoutRaise[0] -= static_cast<float>(Y00);
  const auto odf = filter->GetOutput()->GetPixel(Centre);
  const auto &table = *itk::OrientationDistributionFunction<float, 252>::m_Directions;
  for (unsigned int i = 0; i < 252; ++i)
  {
    // Column i of the ODF's direction table is the direction in which odf[i] was sampled.
    const Direction u = table.get_column(i);
    ASSERT_NEAR(odf[i], vorn::sh::GetValue(withoutRaise, 4, u, true), 0.01) << "direction " << i;
  }
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, VoxelsThatAreNotReconstructed)
{
  // Voxel x = 0 has b0 = 0, x = 1 a b0 below the threshold, x = 2 is fitted.
  auto gradients = Gradients(FibonacciDirections(30));
  auto dwi = MakeDwi(gradients, 3, [](const Dwi::IndexType &index, unsigned int k) {
    const double b0 = index[0] == 0 ? 0 : index[0] == 1 ? 90 : 1000;
    return k == 0 ? b0 : 500.0;
  });
  // Set up by hand because Reconstruct has no parameter for the threshold, and because the
  // captured text is needed here.
  auto filter = Filter<4>::New();
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, dwi);
  filter->SetThreshold(100);
  filter->SetNormalizationMethod(Filter<4>::Standard);
  CaptureStdout capture;
  filter->Update();
  const std::string out = capture.Stop();
  // The line may appear once per thread, so only a lower bound holds on every machine.
  EXPECT_GE(CountOf(out, "One Thread finished reconstruction\n"), 1u);

  for (int x = 0; x < 3; ++x)
  {
    SCOPED_TRACE("x = " + std::to_string(x));
    const Dwi::IndexType voxel = {{x, 2, 0}};
    const auto odf = filter->GetOutput()->GetPixel(voxel);
    const auto c = filter->GetCoefficientImage()->GetPixel(voxel);
    // The baseline image is filled for skipped voxels as well.
    EXPECT_EQ(filter->GetB0Image()->GetPixel(voxel), x == 0 ? 0.0f : x == 1 ? 90.0f : 1000.0f);
    if (x < 2)
    {
      EXPECT_EQ(odf.GetNorm(), 0.0);
      EXPECT_EQ(c.GetNorm(), 0.0);
      // A skipped voxel has an all-zero ODF, so its sum minus 1 is -1. This tells it apart from a
      // fitted voxel, which has about 0.
      EXPECT_EQ(filter->GetOdfSumImage()->GetPixel(voxel), -1.0f);
    }
    else
    {
      EXPECT_NEAR(filter->GetOdfSumImage()->GetPixel(voxel), 0.0, 1e-5);
      EXPECT_GT(c[0], 0.0f);
    }
  }
  const auto b0 = filter->GetB0Image();
  EXPECT_EQ(b0->GetSpacing(), dwi->GetSpacing());
  EXPECT_EQ(b0->GetOrigin(), dwi->GetOrigin());
  EXPECT_EQ(b0->GetLargestPossibleRegion(), dwi->GetLargestPossibleRegion());
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, RefusesUnusableGradientSets)
{
  auto sixty = Gradients(FibonacciDirections(60));
  auto dwi = Isotropic(sixty, 1000, 500);

  auto unset = Filter<4>::New();
  try
  {
    unset->SetGradientImage(sixty, dwi);
    FAIL() << "no b-value accepted";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_EQ(std::string(e.GetDescription()), "B-value needs to be set before gradient image! -1");
  }

  // No zero gradients are added here; the short gradient inserted below is the only possible
  // baseline. It makes 61 entries, which match the 61 volumes of the image, so the count check
  // passes.
  auto noBaseline = Gradients(FibonacciDirections(60), 0);
  noBaseline->InsertElement(60, Direction(0.0, 0.0, 0.14)); // |g|^2 b = 19.6 at b = 1000: a baseline
  auto filter = Filter<4>::New();
  filter->SetBValue(1000);
  EXPECT_EQ(ErrorOf([&] { filter->SetGradientImage(noBaseline, dwi); }), "no error");
  filter->SetBValue(1200); // 23.5: no longer a baseline
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(noBaseline, dwi); }), "No baseline image detected (no b-zero image)"));

  // A refused set leaves the filter as it was: still the first set and input.
  filter->SetBValue(1000);
  filter->SetGradientImage(sixty, dwi);
  // The last argument adds one volume that has no gradient, which gives 62 components for 61
  // directions.
  auto tooMany = MakeDwi(sixty, 3, [](const Dwi::IndexType &, unsigned int) { return 1.0; }, 1);
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(sixty, tooMany); }), "60 gradients + 1baselines = 61 directions specified but image has 62 components."));
  EXPECT_EQ(filter->GetGradientImage(), dwi.GetPointer());
  auto shorter = Gradients(FibonacciDirections(20));
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(shorter, dwi); }), "20 gradients + 1baselines = 21"));
  // Direction 59 exists only in the set of 60; had the refused set of 20 been stored, this call
  // would throw.
  EXPECT_NO_THROW(filter->GetGradientDirection(59));
  EXPECT_EQ(filter->GetGradientImage(), dwi.GetPointer());

  auto nan = Gradients(FibonacciDirections(60));
  // The index in the message counts container entries, including the baseline.
  nan->ElementAt(7)[1] = std::nan("");
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->SetGradientImage(nan, dwi); }), "Gradient direction 7 has a non-finite"));
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, RefusesTooFewDirectionsAndTheUnimplementedMethod)
{
  // 14 and 15 lie on either side of the limit, as order 4 has 15 unknowns.
  for (unsigned int n : {14u, 15u})
  {
    auto gradients = Gradients(FibonacciDirections(n));
    const std::string error = ErrorOf([&] { Reconstruct<4>(gradients, Isotropic(gradients, 1000, 500), 6, 0.006); });
    if (n == 14)
      EXPECT_TRUE(Contains(error, "Not enough gradient directions supplied (14). At least 15 needed for SH-order 4"));
    else
      EXPECT_EQ(error, "no error");
  }

  auto gradients = Gradients(FibonacciDirections(30));
  EXPECT_TRUE(Contains(ErrorOf([&] { Reconstruct<4>(gradients, Isotropic(gradients, 1000, 500), 7, 0.006); }), "Nonnegative Solid Angle not yet implemented"));
  // Without a voxel to reconstruct the method never runs.
  auto empty = Reconstruct<4>(gradients, Isotropic(gradients, 0, 500), 7, 0.006);
  EXPECT_EQ(empty->GetOutput()->GetPixel(Centre).GetNorm(), 0.0);
  EXPECT_TRUE(Contains(ErrorOf([&] { Reconstruct<4>(gradients, Isotropic(gradients, 1000, 500), 9, 0.006); }), "Unknown normalization method 9"));

  // A scalar image has no list of volumes per voxel, so it cannot serve as diffusion input.
  auto image = itk::Image<short, 3>::New();
  image->SetRegions(itk::Image<short, 3>::RegionType(itk::Image<short, 3>::SizeType{{2, 2, 2}}));
  image->Allocate(true);
  auto filter = Filter<4>::New();
  filter->SetInput(image);
  // Without gradients the direction count is checked before the image type, so the scalar image is
  // not yet the error reported.
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->Update(); }), "Not enough gradient directions supplied (0)"));
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, Isotropic(gradients, 1000, 500));
  // This replaces the input but keeps the gradients set above, so the direction check passes and
  // the image type is reached.
  filter->SetInput(image);
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->Update(); }),
                       "There is only one Gradient image. I expect that to be a VectorImage. But its of type: Image"));
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, HalfSphereDirectionsEnterTheFitTwiceOnEveryUpdate)
{
  // The baseline comes last: directions are counted from the container's start.
  const auto half = FibonacciDirections(30, true);
  auto gradients = Gradients(half, 1, false);
  auto dwi = TensorDwi(gradients, {AlongX}, 1000);
  auto filter = Filter<4>::New();
  filter->SetBValue(1000);
  filter->SetGradientImage(gradients, dwi);
  filter->SetLambda(0.006);

  // Before the fit the directions are those of the diffusion-weighted volumes.
  EXPECT_LT((filter->GetGradientDirection(0) - half[0]).magnitude(), 1e-12);
  EXPECT_LT((filter->GetGradientDirection(29) - half[29]).magnitude(), 1e-12);
  EXPECT_TRUE(Contains(ErrorOf([&] { filter->GetGradientDirection(30); }), "Gradient direction 30does not exist"));

  for (int update = 0; update < 2; ++update)
  {
    // Without Modified the second Update would find the output current and skip the work. Each run
    // must start from the 30 original directions; doubling the doubled list would give 120.
    filter->Modified();
    CaptureStdout quiet;
    filter->Update();
    quiet.Stop();
    // Entries 30 to 59 repeat entries 0 to 29 with the same sign, hence i % 30.
    for (unsigned int i = 0; i < 60; ++i)
      ASSERT_LT((filter->GetGradientDirection(i) - half[i % 30]).magnitude(), 1e-12) << i;
    EXPECT_TRUE(Contains(ErrorOf([&] { filter->GetGradientDirection(60); }), "Gradient direction 60does not exist"));
  }
  // A gradient set covering the sphere is fitted once.
  auto sphere = Gradients(FibonacciDirections(30));
  filter->SetGradientImage(sphere, TensorDwi(sphere, {AlongX}, 1000));
  CaptureStdout quiet;
  filter->Update();
  quiet.Stop();
  EXPECT_NO_THROW(filter->GetGradientDirection(29));
  EXPECT_ANY_THROW(filter->GetGradientDirection(30));
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, RepeatedUpdatesAndWorkUnitsGiveTheSameResult)
{
  auto gradients = Gradients(FibonacciDirections(45));
  std::mt19937 random(3);
  std::uniform_real_distribution<double> noise(0.9, 1.1);
  // The noise is drawn while the image is built, so one image is shared by all runs; building it
  // again would continue the random sequence and give other samples.
  auto dwi = MakeDwi(gradients, 5, [&](const Dwi::IndexType &index, unsigned int k) {
    const auto &d = index[0] % 2 ? AlongX : AlongY;
    return TensorSignal(d, gradients->ElementAt(k), 1000, 3000 + 100 * index[2]) * noise(random);
  });

  for (int method : {0, 6})
  {
    SCOPED_TRACE("method " + std::to_string(method));
    auto one = Reconstruct<6>(gradients, dwi, method, 0.006, 1);
    auto eight = Reconstruct<6>(gradients, dwi, method, 0.006, 8);
    // A copy of the pixel, since the next Update writes the output again.
    const auto first = one->GetOutput()->GetPixel({{3, 2, 4}});

    // The same filter again: the lambda that was set stays in force.
    one->Modified();
    CaptureStdout quiet;
    one->Update();
    quiet.Stop();
    EXPECT_EQ(one->GetLambda(), 0.006);
    EXPECT_EQ(one->GetOutput()->GetPixel({{3, 2, 4}}), first);

    itk::ImageRegionConstIterator<Filter<6>::OdfImageType> a(one->GetOutput(), dwi->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Filter<6>::OdfImageType> b(eight->GetOutput(), dwi->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Filter<6>::CoefficientImageType> ca(one->GetCoefficientImage(),
                                                                       dwi->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Filter<6>::CoefficientImageType> cb(eight->GetCoefficientImage(),
                                                                       dwi->GetLargestPossibleRegion());
    // The four iterators cover the same region in the same order, so advancing them together
    // compares matching voxels.
    for (; !a.IsAtEnd(); ++a, ++b, ++ca, ++cb)
    {
      ASSERT_EQ(a.Get(), b.Get());
      ASSERT_EQ(ca.Get(), cb.Get());
    }
  }
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, EqualBaselinesWarnOnceAndChangeNothing)
{
  auto one = Gradients(FibonacciDirections(30), 1);
  auto two = Gradients(FibonacciDirections(30), 2);
  auto signal = [](const Container *g) {
    // The inner lambda copies the pointer g. Capturing it by reference would leave it dangling
    // once the outer call returns.
    return [g](const Dwi::IndexType &, unsigned int k) {
      return TensorSignal(AlongX, g->ElementAt(k), 1000, 2000);
    };
  };
  auto single = Reconstruct<4>(one, MakeDwi(one, 3, signal(one)), 6, 0.006);
  // The capture starts after the run with one baseline, so only warnings from the second run are
  // counted.
  CapturingOutputWindow::Scope warnings;
  auto doubled = Reconstruct<4>(two, MakeDwi(two, 3, signal(two)), 6, 0.006);
  EXPECT_EQ(CountOf(warnings.window->Text(), "Some of the Diffusion Gradients equal each other. Corresponding image "
                                             "data should be averaged before calling this filter."),
            1u);
  // Both baselines hold 2000, so their mean is 2000 as well and the results can be compared
  // exactly.
  EXPECT_EQ(single->GetOutput()->GetPixel(Centre), doubled->GetOutput()->GetPixel(Centre));
}

TEST(AnalyticalDiffusionQballReconstructionImageFilter, PrintsItsSettings)
{
  auto filter = Filter<2>::New();
  std::ostringstream before;
  filter->Print(before);
  EXPECT_TRUE(Contains(before.str(), "GradientDirectionContainer: (Gradient directions not set)"));
  // The default is the smallest 16-bit value, so no baseline falls below it until a threshold is
  // set.
  EXPECT_TRUE(Contains(before.str(), "Threshold for reference B0 image: -32768"));
  // -1 marks a b-value that has not been set.
  EXPECT_TRUE(Contains(before.str(), "BValue: -1"));
  EXPECT_EQ(filter->GetNormalizationMethod(), Filter<2>::SolidAngle);
  EXPECT_EQ(std::string(filter->GetNameOfClass()), "AnalyticalDiffusionQballReconstructionImageFilter");

  filter->SetBValue(1000);
  auto gradients = Gradients(FibonacciDirections(6));
  filter->SetGradientImage(gradients, Isotropic(gradients, 1000, 500));
  std::ostringstream after;
  filter->Print(after);
  EXPECT_TRUE(Contains(after.str(), "NumberOfGradientDirections: 6"));
  EXPECT_TRUE(Contains(after.str(), "NumberOfBaselineImages: 1"));
  EXPECT_TRUE(Contains(after.str(), "BValue: 1000"));
}

// The voxel loop multiplies with transposed matrices: the products equal the
// row-by-row float sums bit for bit, for the shapes the filter uses.
TEST(AnalyticalDiffusionQballReconstructionImageFilter, TransposedProductsEqualTheRowSums)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  const unsigned int shapes[][2] = {{45, 65}, {252, 45}, {252, 128}, {91, 30}, {1, 1}, {7, 3}};
  for (const auto &shape : shapes)
  {
    vnl_matrix<float> m(shape[0], shape[1]);
    for (unsigned int r = 0; r < shape[0]; ++r)
      for (unsigned int c = 0; c < shape[1]; ++c)
        m(r, c) = value(random);
    std::vector<float> v(shape[1]);
    for (float &x : v)
      x = value(random);
    // The 99s make a row that was never written show up as a mismatch.
    std::vector<float> expected(shape[0]), found(shape[0], 99.0f);
    vorn::qball::MultiplyFloat(m, v.data(), expected.data());
    vorn::qball::MultiplyFloatTransposed(m.transpose(), v.data(), found.data());
    // Float addition depends on the order of the terms, so exact equality holds only while both
    // functions add a row's products in an equivalent order.
    for (unsigned int r = 0; r < shape[0]; ++r)
      ASSERT_EQ(found[r], expected[r]) << shape[0] << " x " << shape[1] << ", row " << r;
  }
}

// Without the sampled ODFs the coefficients and baselines are the same bit for
// bit; the output keeps its grid without pixels and there is no ODF-sum image.
TEST(AnalyticalDiffusionQballReconstructionImageFilter, CoefficientsAloneWhenTheOdfsAreNotWanted)
{
  auto gradients = Gradients(FibonacciDirections(45));
  auto dwi = MakeDwi(gradients, 4, [&](const Dwi::IndexType &index, unsigned int k) {
    const auto &d = (index[0] + index[1]) % 2 ? AlongX : AlongY;
    // The slice z = 0 has no signal at all, so the comparison also covers voxels that are skipped.
    return TensorSignal(d, gradients->ElementAt(k), 1000, index[2] == 0 ? 0 : 3000 + 100 * index[2]);
  });
  for (int method : {0, 6})
  {
    SCOPED_TRACE("method " + std::to_string(method));
    auto full = Reconstruct<6>(gradients, dwi, method, 0.006);
    auto lean = Filter<6>::New();
    lean->SetBValue(1000);
    lean->SetGradientImage(gradients, dwi);
    lean->SetNormalizationMethod(static_cast<Filter<6>::Normalization>(method));
    lean->SetLambda(0.006);
    // Set before Update, since it decides whether ODF pixels are allocated.
    lean->SetComputeOdfs(false);
    CaptureStdout quiet;
    lean->Update();
    quiet.Stop();

    const auto region = dwi->GetLargestPossibleRegion();
    EXPECT_EQ(lean->GetOutput()->GetLargestPossibleRegion(), region);
    EXPECT_EQ(lean->GetOutput()->GetBufferedRegion().GetNumberOfPixels(), 0u);
    EXPECT_EQ(lean->GetOdfSumImage(), nullptr);
    // Only coefficients and baselines are walked: the lean output has no buffered pixels, so an
    // iterator over this region would be invalid there.
    itk::ImageRegionConstIterator<Filter<6>::CoefficientImageType> ca(full->GetCoefficientImage(), region);
    itk::ImageRegionConstIterator<Filter<6>::CoefficientImageType> cb(lean->GetCoefficientImage(), region);
    itk::ImageRegionConstIterator<Filter<6>::BZeroImageType> ba(full->GetB0Image(), region);
    itk::ImageRegionConstIterator<Filter<6>::BZeroImageType> bb(lean->GetB0Image(), region);
    for (; !ca.IsAtEnd(); ++ca, ++cb, ++ba, ++bb)
    {
      ASSERT_EQ(ca.Get(), cb.Get()) << ca.GetIndex();
      ASSERT_EQ(ba.Get(), bb.Get()) << ba.GetIndex();
    }
  }
}
