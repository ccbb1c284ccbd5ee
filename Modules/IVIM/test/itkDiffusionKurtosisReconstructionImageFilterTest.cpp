// The kurtosis filter: whole-image fits, the single-voxel fit, bounds, mask
// and smoothing, on DWIs built in the test.
#include "vornIVIMFilterInstantiations.h"
#include "vornIVIMTestFixtures.h"

#include <gtest/gtest.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMultiThreaderBase.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

#include <cmath>
#include <string>

using namespace vorn::testing;

namespace
{
  using FilterType = itk::DiffusionKurtosisReconstructionImageFilter<short, double>;
  using MaskType = FilterType::MaskImageType;

  const std::vector<double> kBValues{0, 0, 500, 1000, 1500, 2000, 2500};
  constexpr double kS0 = 10000;

  std::vector<double> KurtosisSignal(double d, double k, const std::vector<double> &bValues = kBValues)
  {
    return Signal(bValues, kS0, [&](double b) { return std::exp(-b * d + b * b * d * d * k / 6); });
  }

  FilterType::Pointer MakeFilter(DwiType *dwi, const std::vector<double> &bValues = kBValues)
  {
    auto filter = FilterType::New();
    filter->SetInput(dwi);
    filter->SetReferenceBValue(1000);
    filter->SetGradientDirections(Gradients(bValues));
    return filter;
  }

  std::pair<double, double> FirstVoxel(FilterType *filter)
  {
    filter->Update();
    const itk::Index<3> first{{0, 0, 0}};
    return {filter->GetOutput(0)->GetPixel(first), filter->GetOutput(1)->GetPixel(first)};
  }

  std::string Error(const std::function<void()> &call)
  {
    try
    {
      call();
    }
    catch (const itk::ExceptionObject &e)
    {
      return e.GetDescription();
    }
    return "no error";
  }

  bool EndsWith(const std::string &text, const std::string &tail)
  {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
} // namespace

TEST(KurtosisFilter, FitsRecoverNoiseFreeParameters)
{
  struct Mode
  {
    const char *name;
    bool omit;
    int scale;
  };
  const Mode modes[] = {{"straight", false, 0}, {"logarithmic", false, 1}, {"omit unweighted", true, 0}};
  const std::pair<double, double> truths[] = {{0.0008, 0.6}, {0.0012, 1.0}, {0.0016, 0.8}, {0.001, 0.3}};
  for (const auto &truth : truths)
    for (const Mode &mode : modes)
    {
      SCOPED_TRACE(::testing::Message() << mode.name << " D " << truth.first << " K " << truth.second);
      auto filter = MakeFilter(MakeDwi({KurtosisSignal(truth.first, truth.second)}, {{2, 1, 1}}));
      filter->SetOmitUnweighted(mode.omit);
      filter->SetFitScale(mode.scale);
      filter->SetNumberOfWorkUnits(2);
      const auto [d, k] = FirstVoxel(filter);
      EXPECT_NEAR(d, truth.first, 0.02 * truth.first);
      EXPECT_NEAR(k, truth.second, 0.05 * truth.second);

      // The single-voxel fit of the same measurements gives the same values.
      itk::KurtosisFitConfiguration configuration;
      configuration.omitUnweighted = mode.omit;
      configuration.fitScale = mode.scale;
      const itk::Index<3> first{{0, 0, 0}};
      const itk::KurtosisVoxelFitRecord record =
          filter->FitSingleVoxel(filter->GetInput()->GetPixel(first), filter->GetBValues(), configuration);
      EXPECT_DOUBLE_EQ(record.d, d);
      EXPECT_DOUBLE_EQ(record.k, k);
    }
}

TEST(KurtosisFilter, BaselinesStoredAtSmallBValuesAndAfterTheWeightedVolumes)
{
  // The first volume is weighted; the baselines come at b = 5 and 15, as scanners write them.
  const std::vector<double> bValues{1000, 5, 500, 1500, 2000, 2500, 15};
  auto filter = MakeFilter(MakeDwi({KurtosisSignal(0.001, 0.8, bValues)}), bValues);
  EXPECT_EQ(filter->GetBValues()[1], 0.0);
  EXPECT_EQ(filter->GetBValues()[6], 0.0);
  const auto [d, k] = FirstVoxel(filter);
  EXPECT_NEAR(d, 0.001, 0.02 * 0.001);
  EXPECT_NEAR(k, 0.8, 0.05 * 0.8);
}

TEST(KurtosisFilter, BoundsPenaliseWithinTwoPercentOfTheRange)
{
  itk::kurtosis_fit_lsq_function function(2, 2);
  function.useBounds = true;
  function.lowerBounds = vnl_vector<double>(2);
  function.upperBounds = vnl_vector<double>(2);
  function.lowerBounds[0] = 0;
  function.upperBounds[0] = 0.004;
  function.lowerBounds[1] = -1000;
  function.upperBounds[1] = 1000;
  struct Case
  {
    double d, k, penalty;
  };
  const Case cases[] = {
      {0.002, 0, 0},
      {0.002, 960, 0}, // w = 40 for K
      {0.002, -960, 0},
      {0.002, 970, 1e6 * std::exp(-30.0 / 40)},
      {0.002, -1010, 1e6 * std::exp(10.0 / 40)},
      {0.00004, 0, 1e6 * std::exp(-0.5)}, // w = 0.00008 for D
      {0.004, 0, 1e6},
      {0.00004, 980, 1e6 * std::exp(-0.5) + 1e6 * std::exp(-0.5)},
  };
  for (const Case &c : cases)
  {
    vnl_vector<double> x(2);
    x[0] = c.d;
    x[1] = c.k;
    EXPECT_NEAR(function.bound_penalty(x), c.penalty, 1e-6 * std::max(1.0, c.penalty)) << c.d << " " << c.k;
  }
  function.useBounds = false;
  vnl_vector<double> outside(2, -5.0);
  EXPECT_EQ(function.bound_penalty(outside), 0);

  // A fit bounded to K <= 3 where the truth is 5 stays below the bound.
  auto filter = MakeFilter(MakeDwi({KurtosisSignal(0.0008, 5.0)}));
  filter->SetUseKBounds(true);
  filter->SetKBounds(vnl_vector_fixed<double, 2>(-3, 3));
  EXPECT_LE(FirstVoxel(filter).second, 3.0);

  // An empty range has no margin: refused.
  filter->SetKBounds(vnl_vector_fixed<double, 2>(5, -2));
  const std::string error = Error([&] { filter->Update(); });
  EXPECT_TRUE(EndsWith(error, "The lower K bound 5 must lie below the upper K bound -2.")) << error;
}

TEST(KurtosisFilter, StartValuesStayWhereNothingCanBeFitted)
{
  // A zero measurement has no logarithm: the minimiser never starts.
  std::vector<double> withZero = KurtosisSignal(0.0012, 1.0);
  withZero[4] = 0;
  auto filter = MakeFilter(MakeDwi({withZero}));
  filter->SetFitScale(1);
  const auto [d, k] = FirstVoxel(filter);
  EXPECT_EQ(d, 0.001);
  EXPECT_EQ(k, 1.0);

  itk::KurtosisFitConfiguration configuration;
  configuration.fitScale = 1;
  configuration.omitUnweighted = true;
  const itk::Index<3> first{{0, 0, 0}};
  const auto record = filter->FitSingleVoxel(filter->GetInput()->GetPixel(first), filter->GetBValues(), configuration);
  EXPECT_EQ(record.d, 0.001);
  EXPECT_EQ(record.k, 1.0);
  EXPECT_EQ(record.fittedS0, 1000);

  // Fewer measurements than unknowns: nothing to fit.
  FilterType::InputImageType::PixelType two(2);
  two[0] = 5000;
  two[1] = 2000;
  vnl_vector<double> twoB(2, 1000.0);
  twoB[1] = 2000;
  const auto tooFew = filter->FitSingleVoxel(two, twoB, configuration);
  EXPECT_EQ(tooFew.d, 0.001);
  EXPECT_EQ(tooFew.fittedS0, 1000);

  // Straight fit: the residual at b 0 is the measurement against itself.
  itk::kurtosis_fit_lsq_function function(2, 2);
  function.signal = vnl_vector<double>(2, 500.0);
  function.bValues = vnl_vector<double>(2, 0.0);
  function.bValues[1] = 1000;
  vnl_vector<double> x(2, 0.001);
  vnl_vector<double> fx(2);
  function.f(x, fx);
  EXPECT_EQ(fx[0], 0);
  EXPECT_GT(fx[1], 0);
}

TEST(KurtosisFilter, MaskAndMapRegionChooseTheFittedVoxels)
{
  const DwiType::Pointer dwi = MakeDwi({KurtosisSignal(0.0012, 1.0)}, {{3, 2, 1}});

  // Mask 0 or below: 0 in both maps.
  auto mask = MaskType::New();
  mask->SetRegions(dwi->GetLargestPossibleRegion());
  mask->Allocate();
  mask->FillBuffer(1);
  const itk::Index<3> off{{1, 0, 0}}, negative{{2, 1, 0}}, on{{0, 1, 0}};
  mask->SetPixel(off, 0);
  mask->SetPixel(negative, -3);
  auto masked = MakeFilter(dwi);
  masked->SetMaskImage(mask);
  masked->Update();
  for (const auto &index : {off, negative})
  {
    EXPECT_EQ(masked->GetOutput(0)->GetPixel(index), 0);
    EXPECT_EQ(masked->GetOutput(1)->GetPixel(index), 0);
  }
  EXPECT_NEAR(masked->GetOutput(0)->GetPixel(on), 0.0012, 0.00003);

  // No mask: a map region limits the fit, without one every voxel is fitted.
  auto mapped = MakeFilter(dwi);
  const itk::Size<3> one{{1, 1, 1}};
  mapped->SetMapRegion(itk::ImageRegion<3>(on, one));
  mapped->Update();
  EXPECT_NEAR(mapped->GetOutput(0)->GetPixel(on), 0.0012, 0.00003);
  EXPECT_EQ(mapped->GetOutput(0)->GetPixel(off), 0);
  auto everywhere = MakeFilter(dwi);
  everywhere->Update();
  EXPECT_NEAR(everywhere->GetOutput(1)->GetPixel(negative), 1.0, 0.05);

  // A mask or map region that does not cover the image is refused, naming both.
  auto small = MaskType::New();
  small->SetRegions(itk::ImageRegion<3>(one));
  small->Allocate();
  auto uncovered = MakeFilter(dwi);
  uncovered->SetMaskImage(small);
  std::string error = Error([&] { uncovered->Update(); });
  EXPECT_NE(error.find("does not cover the region to fit"), std::string::npos) << error;
  auto outside = MakeFilter(dwi);
  const itk::Index<3> beyond{{5, 0, 0}};
  outside->SetMapRegion(itk::ImageRegion<3>(beyond, one));
  error = Error([&] { outside->Update(); });
  EXPECT_NE(error.find("does not lie inside the image region"), std::string::npos) << error;
}

TEST(KurtosisFilter, GradientDirectionsGiveTheBValues)
{
  auto filter = FilterType::New();
  EXPECT_TRUE(EndsWith(Error(
                           [&] {
                             filter->SetGradientDirections(Gradients({0, 1000}));
                           }),
                       "Specify reference b-value prior to setting the gradient directions."));
  filter->SetReferenceBValue(1000);
  EXPECT_TRUE(EndsWith(Error([&] { filter->SetGradientDirections(GradientContainerType::New()); }),
                       "Empty gradient directions container retrieved"));

  auto half = GradientContainerType::New();
  half->push_back(vnl_vector_fixed<double, 3>(0.0, 0.0, 0.0));
  half->push_back(vnl_vector_fixed<double, 3>(0.0, 0.3, 0.4));
  filter->SetGradientDirections(half);
  ASSERT_EQ(filter->GetBValues().size(), 2u);
  EXPECT_EQ(filter->GetBValues()[0], 0);
  EXPECT_DOUBLE_EQ(filter->GetBValues()[1], 250);

  // b-values of another DWI: refused at Update, naming both counts.
  filter->SetInput(MakeDwi({KurtosisSignal(0.001, 1)}));
  const std::string error = Error([&] { filter->Update(); });
  EXPECT_TRUE(EndsWith(error,
                       "The filter has 2 b-values but the DWI has 7 volumes; set the gradient directions of "
                       "this DWI."))
      << error;
}

TEST(KurtosisFilter, SingleVoxelRecord)
{
  auto filter = MakeFilter(MakeDwi({KurtosisSignal(0.001, 1)}));
  FilterType::InputImageType::PixelType pixel(7);
  const std::vector<double> signal = KurtosisSignal(0.0012, 0.8);
  for (unsigned int i = 0; i < 7; ++i)
    pixel[i] = static_cast<short>(std::lround(signal[i]));

  itk::KurtosisFitConfiguration plain;
  const auto record = filter->FitSingleVoxel(pixel, filter->GetBValues(), plain);
  EXPECT_EQ(record.bValues.size(), 7u);
  EXPECT_EQ(record.fitBValues.size(), 7u);
  EXPECT_EQ(record.signal[2], pixel[2]);
  EXPECT_FALSE(record.omitUnweighted);
  EXPECT_EQ(record.fittedS0, 1.0);
  EXPECT_EQ(record.s0Deficit, 1.0);
  EXPECT_DOUBLE_EQ(record.meanUnweightedSignal, (pixel[0] + pixel[1]) / 2.0);

  itk::KurtosisFitConfiguration omit;
  omit.omitUnweighted = true;
  omit.excludeHighB = true;
  omit.highBLimit = 2000;
  const auto omitted = filter->FitSingleVoxel(pixel, filter->GetBValues(), omit);
  // The high-b exclusion acts on the fit only, not on the listed fit data.
  EXPECT_EQ(omitted.fitBValues.size(), 5u);
  EXPECT_DOUBLE_EQ(omitted.fitBValues[0], 500);
  EXPECT_TRUE(omitted.omitUnweighted);
  EXPECT_NEAR(omitted.fittedS0, kS0, 0.01 * kS0);
  EXPECT_DOUBLE_EQ(omitted.s0Deficit, 1 - omitted.fittedS0 / pixel[0]);
  EXPECT_NEAR(omitted.d, 0.0012, 0.03 * 0.0012);

  // Without unweighted measurement there is no mean to report.
  const vnl_vector<double> weightedOnly = filter->GetBValues().extract(5, 2);
  FilterType::InputImageType::PixelType weighted(5);
  for (unsigned int i = 0; i < 5; ++i)
    weighted[i] = pixel[i + 2];
  EXPECT_TRUE(std::isnan(filter->FitSingleVoxel(weighted, weightedOnly, plain).meanUnweightedSignal));

  // Measurements and b-values must pair up.
  EXPECT_NE(Error([&] { filter->FitSingleVoxel(weighted, filter->GetBValues(), plain); })
                .find("The voxel has 5 measurements but 7 b-values are given."),
            std::string::npos);
}

TEST(KurtosisFilter, SmoothingUsesTheSigmaAsVariance)
{
  // A constant image stays as it is.
  const itk::Size<3> size{{15, 15, 15}};
  auto constant = MakeFilter(MakeDwi({KurtosisSignal(0.0012, 1.0)}, size));
  constant->SetSmoothSignal(true);
  constant->Update();
  const itk::Index<3> corner{{0, 0, 0}}, centre{{7, 7, 7}};
  EXPECT_NEAR(constant->GetOutput(0)->GetPixel(corner), 0.0012, 0.00003);

  // One bright voxel spreads with variance 1.5 along each axis (not 2.25).
  const auto spread = itk::SmoothDwiChannels<short>(MakeDwi({{0.0}}, size).GetPointer(), 1.5);
  auto bright = MakeDwi({{0.0}}, size);
  bright->GetPixel(centre)[0] = 10000;
  const auto smoothed = itk::SmoothDwiChannels<short>(bright.GetPointer(), 1.5);
  EXPECT_EQ(spread->GetPixel(centre)[0], 0);
  double sum = 0, moment = 0;
  for (int x = 0; x < 15; ++x)
  {
    const itk::Index<3> index{{x, 7, 7}};
    const double value = smoothed->GetPixel(index)[0];
    sum += value;
    moment += value * (x - 7) * (x - 7);
  }
  EXPECT_NEAR(moment / sum, 1.5, 0.15);
}

TEST(KurtosisFilter, SmoothingAndFitGiveTheSameValuesOnEveryThreadCount)
{
  // A 9x8x7 DWI of varying D and K with a reproducible disturbance, anisotropic spacing, b-values
  // that differ in their last digits as those from stored gradients do.
  const itk::Size<3> size{{9, 8, 7}};
  std::vector<double> bValues = kBValues;
  bValues[4] *= 1 + 3e-7;
  std::vector<std::vector<double>> voxels;
  unsigned int state = 12345;
  for (unsigned int v = 0; v < size[0] * size[1] * size[2]; ++v)
  {
    std::vector<double> signal = KurtosisSignal(0.0006 + 0.0001 * (v % 9), 0.3 + 0.1 * (v % 7), bValues);
    for (double &value : signal)
    {
      state = state * 1103515245u + 12345u;
      value += static_cast<double>((state >> 16) % 200) - 100;
    }
    voxels.push_back(signal);
  }
  const DwiType::Pointer dwi = MakeDwi(voxels, size);
  const double spacing[3] = {2.0, 1.5, 1.0};
  dwi->SetSpacing(spacing);

  const unsigned int threads = itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads();
  struct Run
  {
    DwiType::Pointer smoothed;
    FilterType::OutputImageType::Pointer d, k;
  };
  std::vector<Run> runs;
  for (unsigned int count : {1u, 4u})
  {
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(count);
    Run run;
    run.smoothed = itk::SmoothDwiChannels<short>(dwi.GetPointer(), 1.5);
    auto filter = MakeFilter(dwi, bValues);
    filter->SetSmoothSignal(true);
    filter->SetUseKBounds(true);
    filter->SetKBounds(vnl_vector_fixed<double, 2>(-3, 10));
    filter->SetNumberOfWorkUnits(count == 1 ? 1 : 7);
    filter->Update();
    run.d = filter->GetOutput(0);
    run.k = filter->GetOutput(1);
    runs.push_back(run);
  }
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);

  // The smoothing is ITK's discrete Gaussian of each channel, to the last bit.
  using ChannelType = itk::Image<short, 3>;
  const unsigned int channels = dwi->GetNumberOfComponentsPerPixel();
  for (unsigned int c = 0; c < channels; ++c)
  {
    auto select = itk::VectorIndexSelectionCastImageFilter<DwiType, ChannelType>::New();
    select->SetInput(dwi);
    select->SetIndex(c);
    auto gaussian = itk::DiscreteGaussianImageFilter<ChannelType, ChannelType>::New();
    gaussian->SetInput(select->GetOutput());
    gaussian->SetVariance(1.5);
    gaussian->Update();
    for (itk::ImageRegionConstIteratorWithIndex<ChannelType> it(gaussian->GetOutput(),
                                                                gaussian->GetOutput()->GetLargestPossibleRegion());
         !it.IsAtEnd(); ++it)
      for (const Run &run : runs)
        ASSERT_EQ(run.smoothed->GetPixel(it.GetIndex())[c], it.Get()) << "channel " << c << " at " << it.GetIndex();
  }

  // One thread and four give the same maps, bit for bit.
  for (itk::ImageRegionConstIteratorWithIndex<FilterType::OutputImageType> it(runs[0].d,
                                                                              runs[0].d->GetLargestPossibleRegion());
       !it.IsAtEnd(); ++it)
  {
    ASSERT_EQ(runs[1].d->GetPixel(it.GetIndex()), it.Get()) << it.GetIndex();
    ASSERT_EQ(runs[1].k->GetPixel(it.GetIndex()), runs[0].k->GetPixel(it.GetIndex())) << it.GetIndex();
  }
  const itk::Index<3> inner{{4, 4, 3}};
  EXPECT_GT(runs[0].d->GetPixel(inner), 0.0004);
}

TEST(KurtosisFilter, LogLinearStartLiesAtTheNoiseFreeMinimum)
{
  const std::vector<double> b{0, 1000, 1000, 2000, 2500};
  vnl_vector<double> bValues(b.data(), static_cast<unsigned int>(b.size()));
  vnl_vector<double> signal(static_cast<unsigned int>(b.size()));
  for (unsigned int i = 0; i < b.size(); ++i)
    signal[i] = 800 * std::exp(-b[i] * 0.0011 + b[i] * b[i] * 0.0011 * 0.0011 * 0.9 / 6);
  const vnl_vector<double> none;

  struct Case
  {
    bool omit;
    bool bounds;
    double lowerK, upperK;
    bool accepted;
  };
  for (const Case &c : {Case{false, false, 0, 0, true}, Case{true, false, 0, 0, true},
                        Case{false, true, -1000, 1000, true}, Case{false, true, -0.5, 0.5, false}})
  {
    vnl_vector<double> lower(2), upper(2);
    lower[0] = 0;
    upper[0] = 0.004;
    lower[1] = c.lowerK;
    upper[1] = c.upperK;
    vnl_vector<double> x(c.omit ? 3 : 2, -7.0);
    EXPECT_EQ(itk::kurtosis::LogLinearStart(signal, bValues, c.omit, c.bounds, lower, upper, x), c.accepted);
    if (c.accepted)
    {
      EXPECT_NEAR(x[0], 0.0011, 1e-12);
      EXPECT_NEAR(x[1], 0.9, 1e-9);
      if (c.omit)
      {
        EXPECT_NEAR(x[2], 800, 1e-6);
      }
    }
    else
      EXPECT_EQ(x[0], -7.0); // refused: the start values stay
  }

  // No estimate: a first measurement of 0, a rising signal (D <= 0), too few measurements.
  vnl_vector<double> x(2, -7.0);
  vnl_vector<double> zeroFirst = signal;
  zeroFirst[0] = 0;
  EXPECT_FALSE(itk::kurtosis::LogLinearStart(zeroFirst, bValues, false, false, none, none, x));
  vnl_vector<double> rising(static_cast<unsigned int>(b.size()));
  for (unsigned int i = 0; i < b.size(); ++i)
    rising[i] = 100 + b[i];
  EXPECT_FALSE(itk::kurtosis::LogLinearStart(rising, bValues, false, false, none, none, x));
  EXPECT_FALSE(itk::kurtosis::LogLinearStart(signal.extract(1), bValues.extract(1), false, false, none, none, x));
  EXPECT_EQ(x[0], -7.0);
}
