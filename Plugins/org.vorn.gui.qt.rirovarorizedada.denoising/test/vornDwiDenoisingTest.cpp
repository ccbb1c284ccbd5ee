// The per-volume denoising the view runs: every channel through the method's
// filter, in order, with the input's geometry and properties.
#include "vornDenoisingTestData.h"
#include "vornDwiDenoising.h"

#include "itkTotalVariationDenoisingImageFilter.h"
#include "vornTestCapturingLogBackend.h"

#include <itkDiscreteGaussianImageFilter.h>
#include <itkImageRegionConstIterator.h>
#include <itkPatchBasedDenoisingImageFilter.h>
#include <itkVectorIndexSelectionCastImageFilter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  namespace dn = vorn::DwiDenoising;
  using Channel = dn::ChannelType;
  using Dwi = dn::DwiType;

  // Extracts one volume with ITK's own selection filter, as input for the reference filters. The
  // returned smart pointer keeps the output alive after the selection filter is gone.
  Channel::Pointer Select(const Dwi *dwi, unsigned int index)
  {
    auto select = itk::VectorIndexSelectionCastImageFilter<Dwi, Channel>::New();
    select->SetInput(dwi);
    select->SetIndex(index);
    select->Update();
    return select->GetOutput();
  }

  /** Voxel-wise equality of channel k of the result with an image. */
  void ExpectChannel(const Dwi *result, unsigned int k, const Channel *expected)
  {
    // Only the iterator over the result ends the loop, so the expected image must have at least as
    // many voxels. The assertion stops at the first mismatch of the channel.
    itk::ImageRegionConstIterator<Dwi> a(result, result->GetLargestPossibleRegion());
    itk::ImageRegionConstIterator<Channel> b(expected, expected->GetLargestPossibleRegion());
    for (; !a.IsAtEnd(); ++a, ++b)
      ASSERT_EQ(b.Get(), a.Get()[k]) << "channel " << k << " at " << a.GetIndex();
  }
} // namespace

TEST(DwiDenoising, EachChannelThroughItsFilter)
{
  auto image = vorn::DenoisingTestData::Dwi({{6, 5, 4}});
  Dwi::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);

  // No method is set here, so this case runs the default method of Parameters.
  dn::Parameters tv;
  tv.tvLambda = 0.3;
  tv.tvIterations = 2;
  dn::Parameters gauss;
  gauss.method = dn::DiscreteGaussian;
  gauss.gaussVariance = 2.5;
  for (const auto &parameters : {tv, gauss})
  {
    ::testing::internal::CaptureStdout();
    auto result = dn::DenoiseChannels(dwi, parameters);
    // This ends the capture before the reference filters run: GoogleTest allows one stdout capture
    // at a time, and the total variation branch below starts its own.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(7u, result->GetNumberOfComponentsPerPixel());
    EXPECT_EQ(dwi->GetLargestPossibleRegion(), result->GetLargestPossibleRegion());
    EXPECT_EQ(dwi->GetSpacing(), result->GetSpacing());
    EXPECT_EQ(dwi->GetOrigin(), result->GetOrigin());
    EXPECT_EQ(dwi->GetDirection(), result->GetDirection());
    for (unsigned int k = 0; k < 7; ++k)
    {
      Channel::Pointer expected;
      if (parameters.method == dn::TotalVariation)
      {
        auto filter = itk::TotalVariationDenoisingImageFilter<Channel, Channel>::New();
        filter->SetInput(Select(dwi, k));
        // The literals repeat the values given to tv above; both places must change together, as
        // must the variance 2.5 in the Gaussian branch.
        filter->SetLambda(0.3);
        filter->SetNumberOfIterations(2);
        ::testing::internal::CaptureStdout();
        filter->Update();
        ::testing::internal::GetCapturedStdout();
        expected = filter->GetOutput();
      }
      else
      {
        auto filter = itk::DiscreteGaussianImageFilter<Channel, Channel>::New();
        filter->SetInput(Select(dwi, k));
        filter->SetVariance(2.5);
        filter->Update();
        expected = filter->GetOutput();
      }
      ExpectChannel(result, k, expected);
    }
    if (parameters.method == dn::TotalVariation)
    {
      // Two iterations for each of seven channels give 14 lines. Comparing the whole text also
      // shows that the channels ran one after another, since interleaved runs would mix the
      // counters.
      std::string lines;
      for (int k = 0; k < 7; ++k)
        lines += "Iteration 1/2\nIteration 2/2\n";
      EXPECT_EQ(lines, printed);
    }
    else
      EXPECT_EQ("", printed);
  }

  // The benchmark denoises the first volumes only.
  auto first = dn::DenoiseChannels(dwi, gauss, 3);
  // The third argument limits the run to volumes 0 to 2. A count of 0, as the next test passes,
  // gives all seven.
  EXPECT_EQ(3u, first->GetNumberOfComponentsPerPixel());
}

TEST(DwiDenoising, NonLocalMeansSettingsAndLog)
{
  auto image = vorn::DenoisingTestData::Dwi({{6, 5, 4}}, false, {{2, 2, 2}});
  vorn::testing::CapturingLogBackend log;
  Dwi::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
  dn::Parameters parameters;
  parameters.method = dn::NonLocalMeans;
  parameters.nlmSearchRadius = 4;
  parameters.nlmNumPatches = 7;
  parameters.nlmPatchSize = 1;
  parameters.nlmIterations = 2;

  using NlmType = itk::PatchBasedDenoisingImageFilter<Channel, Channel>;
  // Holds plain addresses for comparison after the run. They own nothing and must not be
  // dereferenced once DenoiseChannels has returned.
  std::vector<const itk::Object *> samplers;
  auto result = dn::DenoiseChannels(dwi,
                                    parameters,
                                    0,
                                    [&](unsigned int, itk::ProcessObject *filter)
                                    {
                                      auto *nlm = dynamic_cast<NlmType *>(filter);
                                      // A fatal assertion in a lambda leaves only the lambda, not
                                      // the test. The run then goes on, but no sampler is recorded
                                      // for that channel, so the size check after the call fails
                                      // as well.
                                      ASSERT_NE(nullptr, nlm);
                                      EXPECT_EQ(1u, nlm->GetPatchRadius());
                                      EXPECT_EQ(NlmType::NoiseModelEnum::RICIAN, nlm->GetNoiseModel());
                                      EXPECT_TRUE(nlm->GetUseSmoothDiscPatchWeights());
                                      EXPECT_TRUE(nlm->GetUseFastTensorComputations());
                                      EXPECT_EQ(2u, nlm->GetNumberOfIterations());
                                      EXPECT_EQ(1.0, nlm->GetSmoothingWeight());
                                      EXPECT_TRUE(nlm->GetKernelBandwidthEstimation());
                                      auto *sampler = dynamic_cast<const dn::NlmSamplerType *>(nlm->GetSampler());
                                      ASSERT_NE(nullptr, sampler);
                                      for (unsigned int i = 0; i < 3; ++i)
                                        EXPECT_EQ(4u, sampler->GetRadius()[i]);
                                      // The search radius is set to 4 and the expected variance is
                                      // its square, 4 * 4 = 16.
                                      EXPECT_EQ(16.0, sampler->GetVariance());
                                      EXPECT_EQ(7u, sampler->GetNumberOfResultsRequested());
                                      samplers.push_back(sampler);
                                    });
  // One entry per channel proves that the callback ran for all seven volumes. It also has to come
  // before samplers[0] is read below.
  ASSERT_EQ(7u, samplers.size());
  for (const auto *sampler : samplers)
    EXPECT_EQ(samplers[0], sampler); // one sampler for every channel
  EXPECT_EQ(7u, result->GetNumberOfComponentsPerPixel());

  std::vector<std::string> lines;
  for (const auto &record : log.Records())
  {
    lines.push_back(record.message);
    EXPECT_EQ(vorn::Info, record.level);
  }
  // The log must hold exactly 1 + 7 = 8 messages in this order, so any additional message logged
  // during the run breaks the comparison.
  std::vector<std::string> expected{"Starting NLM denoising"};
  for (int k = 0; k < 7; ++k)
    expected.push_back("Gradient " + std::to_string(k) + " finished");
  EXPECT_EQ(expected, lines);
}

TEST(DwiDenoising, RefusedVolumeNamesMethodAndVolume)
{
  // With flat set, each volume is constant: volume 0 holds 1000 everywhere, volume 1 holds 430.
  // The very first volume is therefore refused, which is why the message below names volume 0.
  auto image = vorn::DenoisingTestData::Dwi({{5, 5, 3}}, true, {{2, 2, 2}});
  Dwi::Pointer dwi = vorn::DiffusionPropertyHelper::GetItkVectorImage(image);
  dn::Parameters parameters;
  parameters.method = dn::NonLocalMeans;
  try
  {
    dn::DenoiseChannels(dwi, parameters);
    FAIL() << "a constant volume was denoised";
  }
  catch (const itk::ExceptionObject &e)
  {
    const std::string text = e.GetDescription();
    // Position 0 means the text starts with the method and volume. The next check looks for the
    // filter's own reason, which must survive in the same description.
    EXPECT_EQ(0u, text.find("Non-local means denoising of volume 0 failed: ")) << text;
    EXPECT_NE(std::string::npos, text.find("nonconstant")) << text;
  }
}

TEST(DwiDenoising, ResultKeepsTheDiffusionProperties)
{
  auto image = vorn::DenoisingTestData::Dwi({{4, 4, 2}});
  ::testing::internal::CaptureStdout();
  // Runs on the image with its properties rather than on the bare ITK volume as the tests above
  // do. Printed progress is captured and dropped.
  auto result = dn::Denoise(image, dn::Parameters());
  ::testing::internal::GetCapturedStdout();
  vorn::DenoisingTestData::ExpectDiffusionPropertiesKept(image, result);
  // A null image must be reported as an ITK exception, so that callers handle it like a filter
  // failure.
  EXPECT_THROW(dn::Denoise(nullptr, dn::Parameters()), itk::ExceptionObject);
}
