/*
 * Runs the ADC filter on small synthetic diffusion images and compares the map with values worked
 * out by hand. The helpers Adc and AdcOfUniform set up a new filter for each call, with the fit
 * flag choosing between the log-average and the signal fit. A volume's own b-value is the
 * reference b times the squared length of its gradient, so the tests reach other shells by scaling
 * directions. The last test checks that unusable settings end in an exception with a matching
 * message.
 */
#include "vornTensorFilterInstantiations.h"
#include "vornTensorFilterTestFixtures.h"

#include "vornException.h"

#include <itkImageRegionConstIterator.h>
#include <itkMultiThreaderBase.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::testing::tensors;

namespace
{
  typedef itk::AdcImageFilter<short, double> Filter;
  typedef itk::Image<double, 3> AdcImage;

  // Volume k of the image belongs to directions[k], so both must have the same count. The output
  // is returned as a smart pointer, which keeps the image alive after the local filter is
  // released.
  AdcImage::Pointer Adc(const Dwi *dwi, const std::vector<Direction> &directions, double bValue, bool fit)
  {
    auto filter = Filter::New();
    filter->SetInput(dwi);
    filter->SetGradientDirections(MakeDirections(directions));
    filter->SetBValue(bValue);
    filter->SetFitSignal(fit);
    filter->Update();
    return filter->GetOutput();
  }

  // One voxel is enough here because the value is computed from that voxel's own samples;
  // values[k] is its signal in volume k, at a reference b of 1000.
  double AdcOfUniform(const std::vector<short> &values, const std::vector<Direction> &directions, bool fit)
  {
    return Adc(UniformDwi({{1, 1, 1}}, values), directions, 1000, fit)->GetPixel({{0, 0, 0}});
  }
} // namespace

TEST(AdcImageFilter, LogAverageCases)
{
  const std::vector<Direction> pair = {Direction(0, 0, 0), Direction(1, 0, 0)};
  struct Case
  {
    const char *what;
    std::vector<short> values;
    std::vector<Direction> directions;
    double expected;
  };
  // In the first case the ADC is -ln(368 / 1000) / 1000, about 1.0e-3. Where no logarithm can be
  // taken, the expected result is 0 and not NaN or an exception. The cases with two unweighted
  // volumes average them first: (900 + 1100) / 2 = 1000, which gives the same result as the first
  // case.
  const Case cases[] = {
      {"example", {1000, 368}, pair, -std::log(0.368) / 1000},
      {"unweighted signal not positive", {0, 368}, pair, 0},
      {"weighted signal not positive", {1000, -3}, pair, 0},
      // Baselines are the volumes with b <= 20 s/mm², stored at b = 15 as well as at 0.
      {"a baseline at b = 15 joins S0",
       {900, 1100, 368},
       {Direction(0, 0, 0), Direction(std::sqrt(0.015), 0, 0), Direction(1, 0, 0)},
       -std::log(368.0 / 1000) / 1000},
      {"b = 21 is weighted", {1000, 990}, {Direction(0, 0, 0), Direction(std::sqrt(0.021), 0, 0)},
       -std::log(0.99) / 21},
      // |g| = 0.0005 gives b = 0.00025: unweighted, and its signal joins S0.
      {"tiny gradient is unweighted",
       {900, 1100, 368},
       {Direction(0, 0, 0), Direction(0.0005, 0, 0), Direction(1, 0, 0)},
       -std::log(368.0 / 1000) / 1000},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(AdcOfUniform(c.values, c.directions, false), c.expected, 1e-12) << c.what;
}

TEST(AdcImageFilter, FitRecoversMonoExponentialDecay)
{
  // Noise-free signal over four shells, stored as 16-bit samples: the fit lands within what that rounding costs.
  const double d = 0.8e-3, s0 = 2000;
  // Two baselines, then 8 directions at squared lengths 0.5, 1, 2 and 3, so b is 500, 1000, 2000
  // and 3000: 34 volumes in all.
  std::vector<Direction> directions = {Direction(0, 0, 0), Direction(0, 0, 0)};
  for (const Direction &g : FibonacciDirections(8))
    for (double length : {std::sqrt(0.5), 1.0, std::sqrt(2.0), std::sqrt(3.0)})
      directions.push_back(g * length);
  const TensorImage::Pointer tensors = MakeTensorImage({{3, 3, 3}},
                                                       [&](const itk::Index<3> &i)
                                                       {
                                                         // The diffusivity grows along x: 0.8e-3, 0.88e-3 and
                                                         // 0.96e-3. An isotropic tensor decays equally in
                                                         // every direction, so the ADC must equal di. The
                                                         // variation also shows up a result written to the
                                                         // wrong voxel.
                                                         const double di = d * (1 + 0.1 * i[0]);
                                                         return Diagonal(di, di, di);
                                                       });
  const Dwi::Pointer dwi = SimulateDwi(tensors, directions, 1000, s0);

  const itk::ThreadIdType workUnits = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  const AdcImage::Pointer adc = Adc(dwi, directions, 1000, true);
  for (itk::ImageRegionConstIteratorWithIndex<AdcImage> it(adc, adc->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    EXPECT_NEAR(it.Get(), d * (1 + 0.1 * it.GetIndex()[0]), 2e-6) << it.GetIndex();

  // One fit per voxel on its own objects: the same map from one work unit.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
  const AdcImage::Pointer single = Adc(dwi, directions, 1000, true);
  // The default is global to the process, so it is put back for the tests that run later.
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(workUnits);
  // Exact equality is intended: no voxel's result may depend on how the image is split among
  // threads.
  for (itk::ImageRegionConstIteratorWithIndex<AdcImage> it(adc, adc->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    EXPECT_EQ(it.Get(), single->GetPixel(it.GetIndex()));
}

TEST(AdcImageFilter, FitTakesEveryUnweightedValueIntoS0)
{
  // S0 = (1000 − 10) / 2 = 495, and 182 ≈ 495·e⁻¹.
  const double adc = AdcOfUniform({1000, -10, 182}, {Direction(0, 0, 0), Direction(0, 0, 0), Direction(0, 1, 0)}, true);
  // The negative sample counts in the mean. Leaving it out would make S0 1000 and the ADC about
  // 1.7e-3 instead of 1.0e-3.
  EXPECT_NEAR(adc, -std::log(182.0 / 495) / 1000, 1e-7);
}

TEST(AdcImageFilter, RefusesInputsWithoutAnAnswer)
{
  const std::vector<Direction> pair = {Direction(0, 0, 0), Direction(1, 0, 0)};
  struct Case
  {
    const char *what;
    bool withDirections;
    std::vector<Direction> directions;
    double bValue;
    bool fit;
    const char *message;
  };
  // The order of the filter's checks matters: the single zero direction also lacks a weighted
  // volume, yet the count mismatch has to be the error reported. In the threshold case the
  // smallest b is 0.15² · 1000 = 22.5, just above the limit of 20, so no baseline remains.
  const Case cases[] = {
      {"no directions", false, pair, 1000, true, "Gradient directions missing"},
      {"too few directions", true, {Direction(0, 0, 0)}, 1000, true, "holds 1 directions but the DWI has 2 channels"},
      {"too many directions",
       true,
       {Direction(0, 0, 0), Direction(1, 0, 0), Direction(0, 1, 0)},
       1000,
       false,
       "holds 3"},
      {"b-value unset", true, pair, 0, true, "reference b-value must be positive"},
      {"b-value negative", true, pair, -5, false, "reference b-value must be positive"},
      {"all weighted, fit",
       true,
       {Direction(1, 0, 0), Direction(0, 1, 0)},
       1000,
       true,
       "Unweighted (b=0 s/mm²) image volume missing!"},
      {"all weighted, log-average",
       true,
       {Direction(1, 0, 0), Direction(0, 1, 0)},
       1000,
       false,
       "Unweighted (b=0 s/mm²) image volume missing!"},
      {"smallest b above the zero-b threshold, log-average",
       true,
       {Direction(0.15, 0, 0), Direction(1, 0, 0)},
       1000,
       false,
       "Unweighted (b=0 s/mm²) image volume missing!"},
      {"nothing weighted, fit",
       true,
       {Direction(0, 0, 0), Direction(0.01, 0, 0)},
       1000,
       true,
       "Diffusion-weighted image volume missing"},
      {"nothing weighted, log-average",
       true,
       {Direction(0, 0, 0), Direction(0.0005, 0, 0)},
       1000,
       false,
       "Diffusion-weighted image volume missing"},
  };
  for (const Case &c : cases)
  {
    auto filter = Filter::New();
    // Two channels, which is the count the direction lists are measured against.
    filter->SetInput(UniformDwi({{2, 2, 2}}, {1000, 500}));
    if (c.withDirections)
      filter->SetGradientDirections(MakeDirections(c.directions));
    filter->SetBValue(c.bValue);
    filter->SetFitSignal(c.fit);
    try
    {
      filter->Update();
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.what << " was accepted";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.message), std::string::npos)
          << c.what << ": " << e.GetDescription();
    }
  }
}
